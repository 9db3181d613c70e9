#pragma once

#include <string>

namespace sim {

// The master side of a pseudo-terminal in raw mode, non-blocking, with a symbolic link at
// a fixed path to its slave side, so that a port that vanishes and comes back (a new pair)
// keeps its name. The slave stays open here as well, so the master never sees a hang-up
// while no program has the port open.
class PtyPort {
public:
    explicit PtyPort(std::string linkPath);
    ~PtyPort();
    PtyPort(const PtyPort &) = delete;
    PtyPort &operator=(const PtyPort &) = delete;

    bool open(std::string *error = nullptr);
    void close(); // both ends, and the link
    bool isOpen() const { return m_master >= 0; }

    int master() const { return m_master; }
    const std::string &slavePath() const { return m_slavePath; }
    const std::string &linkPath() const { return m_linkPath; }

private:
    std::string m_linkPath;
    std::string m_slavePath;
    int m_master = -1;
    int m_slave = -1;
};

} // namespace sim
