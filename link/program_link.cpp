#include "link/link_timings.h"
#include "link/zil_com_interface.h"

#include <memory>

namespace hul {

// The serial link is not part of this build yet: the broker runs without one and every
// ComInit fails.
std::unique_ptr<IZilCom> CreateProgramLink(const LinkTimings &)
{
    return nullptr;
}

} // namespace hul
