/*
 * Opens a raw, non-blocking pseudo-terminal pair and keeps a symbolic link at a fixed path aimed
 * at its slave side, then tears both down again on close. open closes any earlier pair first, so
 * calling it again gives a new pair behind the same link name.
 */
#include "tests/sim/pty_port.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

PtyPort::PtyPort(std::string linkPath)
    : m_linkPath(std::move(linkPath))
{
}

PtyPort::~PtyPort()
{
    close();
}

bool PtyPort::open(std::string *error)
{
    close();
    // Each failure records the step and the errno text before closing, so a failed open leaves the
    // object fully closed.
    auto fail = [&](const char *what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        close();
        return false;
    };
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return fail("openpty");
    }
    m_slavePath = name;
    termios raw{};
    if (::tcgetattr(m_slave, &raw) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&raw);
    if (::tcsetattr(m_slave, TCSANOW, &raw) != 0)
        return fail("tcsetattr");
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("fcntl");
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    if (!m_linkPath.empty()) {
        ::unlink(m_linkPath.c_str());
        if (::symlink(m_slavePath.c_str(), m_linkPath.c_str()) != 0)
            return fail("symlink");
    }
    return true;
}

void PtyPort::close()
{
    // The link is removed only while a pair is open.
    if (m_master >= 0 && !m_linkPath.empty())
        ::unlink(m_linkPath.c_str());
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_master = m_slave = -1;
    m_slavePath.clear();
}

} // namespace sim
