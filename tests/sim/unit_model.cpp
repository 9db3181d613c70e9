/*
 * Models one unit that answers decoded sub-requests. answer records the current time and
 * dispatches on the request code. Parameter requests pass a level check there and then go to
 * readParameter or writeParameter. A write either takes effect at once through carryOut or waits
 * in state.unconfirmed until confirm. Shared state holds the login level, the key window that
 * Guard::KeyWindow writes need, the lock flag, the shifted code registers, and the backup and
 * restore offsets. A caller must therefore log in with Password and open the window through the
 * Key parameter before guarded writes succeed.
 */
#include "tests/sim/unit_model.h"

#include "tests/sim/memory_layout.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

constexpr std::size_t KeyLength = 3;
constexpr std::size_t PasswordLength = 8;
constexpr std::size_t MaxReplyData = 240; // what one reply frame carries with room to spare

std::uint8_t low(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }
std::uint8_t high(unsigned v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }

void appendWords(Bytes &body, ErrorWords words)
{
    // Each error word goes low byte first, e2 before e3: an e2 of 0x1234 appends 0x34 then 0x12.
    body.insert(body.end(), {low(words.e2), high(words.e2), low(words.e3), high(words.e3)});
}

Bytes padded(Bytes password)
{
    // Shorter passwords are filled with '_' up to eight bytes and longer ones are kept whole, so
    // "abc" and "abc_____" compare equal once both are padded.
    password.resize(std::max(password.size(), PasswordLength), '_');
    return password;
}

// Keeps the last bytes written to a code register, as many as a key has.
const Bytes &shiftIn(Bytes &reg, const Bytes &written)
{
    // Example: register {1, 2} and a write of {3, 4} give {1, 2, 3, 4}, trimmed to {2, 3, 4}. A
    // code may thus arrive over several writes, and only the last three bytes are compared.
    reg.insert(reg.end(), written.begin(), written.end());
    if (reg.size() > KeyLength)
        reg.erase(reg.begin(), reg.end() - KeyLength);
    return reg;
}

SubReply ok(const SubRequest &r, Bytes body = {})
{
    return SubReply{r.code, r.tag, std::move(body)};
}

Bytes numberHighFirst(const SubRequest &r) { return {high(r.word), low(r.word)}; }

} // namespace

SubReply errorReply(const SubRequest &r, ErrorWords words)
{
    Bytes body;
    // The body leads with the fields that identify what was asked for, in the layout that code's
    // normal reply uses, and both error words follow.
    switch (r.code) {
    case code::ReadParam:
    case code::WriteParam:
    case code::WriteParamRam:
    case code::ReadPage:
    case code::WritePage:
        body = numberHighFirst(r);
        break;
    case code::OpenPage:
    case code::ReadPageNode:
    case code::WritePageNode:
        body = {r.field2, r.field1};
        break;
    case code::ReadEeprom:
    case code::WriteEeprom:
        body = {high(r.word), low(r.word), r.count};
        break;
    default: // the two error bytes that lead an error reply of the short codes
        body = {low(words.e2), high(words.e2)};
        break;
    }
    appendWords(body, words);
    // The reply keeps the request's code with ErrorBit set, which is what Call::failed looks for.
    return SubReply{static_cast<std::uint8_t>(r.code | code::ErrorBit), r.tag, std::move(body)};
}

SubReply refusal(const SubRequest &r)
{
    return SubReply{code::Refused, r.tag, {}};
}

Parameter &UnitModel::parameter(int number)
{
    const auto it = parameters.find(number);
    // Unlike value, this treats a missing parameter as an error. setValue therefore throws for an
    // unknown number, while it creates a missing element.
    if (it == parameters.end())
        throw std::out_of_range("the unit has no parameter " + std::to_string(number));
    return it->second;
}

void UnitModel::setValue(int number, int index, Bytes value)
{
    parameter(number).elements[index] = std::move(value);
}

Bytes UnitModel::value(int number, int index) const
{
    const auto p = parameters.find(number);
    if (p == parameters.end())
        return {};
    const auto e = p->second.elements.find(index);
    return e == p->second.elements.end() ? Bytes{} : e->second;
}

void UnitModel::setPassword(int level, const std::string &password)
{
    const Bytes bytes(password.begin(), password.end());
    // The flag decides at call time which store receives the password: a hash in passwordHashes or
    // padded bytes in passwords.
    if (hashedPasswords)
        passwordHashes[level] = passwordHash(bytes);
    else
        passwords[level] = padded(bytes);
}

std::uint8_t UnitModel::liveByte(LiveByte source) const
{
    switch (source) {
    case LiveByte::LockState:
        return state.locked ? stateBytes.locked : stateBytes.unlocked;
    case LiveByte::RestoreStatus:
        switch (state.restore) {
        case UnitState::Restore::Idle:
            return stateBytes.restoreIdle;
        case UnitState::Restore::Ready:
            return stateBytes.restoreReady;
        case UnitState::Restore::Done:
            return stateBytes.restoreDone;
        }
    }
    return 0;
}

Bytes UnitModel::pageAsRead(int page) const
{
    const auto it = pages.find(page);
    if (it == pages.end())
        return {};
    // A Vut unit builds the page from vutPage, yet the page must still be present in pages to be
    // read at all.
    Bytes bytes = family == Family::Vut ? vutPage(page) : it->second;
    for (const PageBinding &b : bindings)
        if (b.page == page && b.offset < bytes.size())
            bytes[b.offset] = liveByte(b.source);
    return bytes;
}

bool UnitModel::passwordMatches(int level, const Bytes &password) const
{
    if (hashedPasswords) {
        const auto stored = passwordHashes.find(level);
        // A level with no stored password accepts any password, in both stores.
        return stored == passwordHashes.end() || passwordHash(password) == stored->second;
    }
    const auto stored = passwords.find(level);
    return stored == passwords.end() || padded(password) == stored->second;
}

SubReply UnitModel::readParameter(const SubRequest &r, Parameter &p, int index)
{
    // Every read reply leads with the parameter number (high byte first) and the element index,
    // then the value.
    Bytes body = numberHighFirst(r);
    body.push_back(r.index);
    if (p.role == Role::RestoreStatus || p.role == Role::Confirmation) {
        if (p.role == Role::Confirmation)
            state.tokenRead = m_now;
        body.push_back(p.role == Role::Confirmation ? state.token : liveByte(LiveByte::RestoreStatus));
        return ok(r, body);
    }
    if (p.role == Role::Load)
        settleLoad(p);
    Bytes value;
    // Sources are tried in this order: a stored hash as two bytes, a stored padded password, a
    // running device job, then the stored element. If none applies, the reply is the unknown
    // error.
    if (p.role == Role::LevelPassword && hashedPasswords && passwordHashes.count(p.level))
        value = lowFirst(passwordHashes.at(p.level), 2);
    else if (p.role == Role::LevelPassword && passwords.count(p.level))
        value = passwords.at(p.level);
    else if (VutJob *job = jobOf(p, index); job && job->at)
        value = Bytes{readJob(*job)};
    else if (p.elements.count(index))
        value = valueAsRead(p, index);
    else
        return errorReply(r, errors.unknown);
    body.insert(body.end(), value.begin(), value.end());
    return ok(r, body);
}

SubReply UnitModel::writeParameter(const SubRequest &r, Parameter &p, int number, int index)
{
    // Only KeyWindow-guarded parameters need the open window; the Free and Confirmation guards
    // pass.
    auto guarded = [&](Guard guard) { return guard != Guard::KeyWindow || state.writeOpen; };
    switch (p.role) {
    case Role::Key:
        // Every key write shifts into the same register. When the last three bytes equal openKey
        // the window opens and a restore is armed (Ready). When they equal closeKey the window
        // closes and Ready turns into Done, which the restore status parameter then reports.
        if (shiftIn(state.keyBytes, r.data) == openKey) {
            state.writeOpen = true;
            state.restore = UnitState::Restore::Ready;
        } else if (state.keyBytes == closeKey) {
            state.writeOpen = false;
            if (state.restore == UnitState::Restore::Ready)
                state.restore = UnitState::Restore::Done;
        }
        return ok(r, numberHighFirst(r));
    case Role::UnlockCode:
        // Element 0 feeds the unlock register and element 1 the lock register. Other indexes are
        // accepted and change nothing.
        if (index == 0 && shiftIn(state.unlockBytes, r.data) == unlockCode)
            state.locked = false;
        else if (index == 1 && shiftIn(state.lockBytes, r.data) == lockCode)
            state.locked = true;
        return ok(r, numberHighFirst(r));
    case Role::RestoreStatus:
    case Role::UsingModeState:
    case Role::Load:
        // These roles only report state, so writes to them are denied whatever the level.
        return errorReply(r, errors.accessDenied);
    case Role::Confirmation:
        return confirm(r);
    default:
        break;
    }
    // The role switch comes first so that key and code writes work while the window is still
    // closed.
    if (!guarded(p.guard))
        return errorReply(r, errors.writeLocked);
    if (p.role == Role::LevelPassword) {
        // A Vut unit takes the hash of the new password, a Qen unit its characters.
        if (hashedPasswords ? r.data.size() != 2 : (r.data.empty() || r.data.size() > PasswordLength))
            return errorReply(r, errors.badValue);
    } else {
        const auto element = p.elements.find(index);
        if (element == p.elements.end())
            return errorReply(r, errors.unknown);
        // The new value must keep the element's current size and pass inRange for its number. A
        // write cannot create an element that does not exist yet.
        if (element->second.size() != r.data.size() || !inRange(number, r.data))
            return errorReply(r, errors.badValue);
    }
    PendingWrite write{number, index, r.data};
    // Writes to Confirmation-guarded parameters only queue, yet they are acknowledged at once;
    // confirm later carries them out or drops them.
    if (p.guard == Guard::Confirmation)
        state.unconfirmed.push_back(std::move(write));
    else
        carryOut(write);
    return ok(r, numberHighFirst(r));
}

SubReply UnitModel::confirm(const SubRequest &r)
{
    // The confirmation must arrive within confirmationLifetime of the last read of the token.
    const bool inTime = m_now - state.tokenRead <= vut.confirmationLifetime;
    const bool right = inTime && r.data.size() == 1
                       && r.data[0] == static_cast<std::uint8_t>(state.token + confirmOffset);
    std::vector<PendingWrite> writes;
    // The queue is emptied before the check. A wrong or late confirmation therefore drops every
    // pending write and clears the collected codes as well.
    writes.swap(state.unconfirmed);
    if (!right) {
        vut.codes.clear();
        return errorReply(r, errors.badValue);
    }
    for (PendingWrite &w : writes)
        carryOut(w);
    runFunctions();
    // Moving the token on makes the byte just sent wrong for the next confirmation.
    ++state.token;
    return ok(r, numberHighFirst(r));
}

void UnitModel::carryOut(PendingWrite &w)
{
    // operator[] creates the parameter if the number is unknown.
    Parameter &p = parameters[w.number];
    switch (p.role) {
    case Role::LevelPassword:
        if (hashedPasswords)
            passwordHashes[p.level] = static_cast<std::uint16_t>(w.value[0] | w.value[1] << 8);
        else
            passwords[p.level] = padded(w.value);
        return;
    case Role::FunctionCode:
    case Role::DeviceJob: {
        // Function codes and device jobs collect their bytes per number and index, appended in
        // arrival order, and leave the element itself unchanged.
        Bytes &codes = vut.codes[{w.number, w.index}];
        codes.insert(codes.end(), w.value.begin(), w.value.end());
        return;
    }
    case Role::Calculation:
        if (w.index == 0)
            vut.calculation.start();
        break;
    case Role::UsingMode:
        // 0xFF clears the using mode to 0; the written value is still stored in the element below.
        vut.usingMode[std::size_t(p.source)] = w.value[0] == 0xFF ? 0 : w.value[0];
        break;
    case Role::ProgramModule:
        // The module carries the action out; the element then reads its result.
        state.actions.push_back({w.index, w.value});
        if (moduleResults.count(w.index)) {
            p.elements[w.index] = {runModuleAction(state.actions.back())};
            return;
        }
        break;
    default:
        // Held elements ignore writes and keep their value.
        if (vut.held.count({w.number, w.index}))
            return;
        if (family == Family::Vut && w.number == vut.targetNumber) {
            // A new target: the load runs on from where it stands now.
            for (auto &[number, load] : parameters)
                if (load.role == Role::Load)
                    settleLoad(load);
            vut.loadSince = m_now;
        }
        break;
    }
    p.elements[w.index] = std::move(w.value);
}

std::uint8_t UnitModel::runModuleAction(const ProgramModuleAction &action)
{
    constexpr std::uint8_t OemBackupFailed = 0x5F;
    // The result starts as the code configured for the action's index; carryOut calls this only
    // for indexes that moduleResults holds.
    std::uint8_t result = moduleResults[action.index];
    // The module takes only OEM numbers 70..99.
    if (action.index == 2 && (action.value.size() != 1 || action.value[0] < 70 || action.value[0] > 99))
        result = OemBackupFailed;
    // Only the three configured success codes copy data; any other result returns with the pages
    // unchanged.
    if (result != 0x29 && result != 0x3B && result != 0x53)
        return result;
    const bool restore = action.index == 0;
    // A restore copies module page 88 onto unit page 86, and a backup copies 86 onto 88. The
    // target grows to the source's size, and only the ident and ASN ranges are copied, bounded by
    // the source size.
    const Bytes &from = pages[restore ? 88 : 86];
    Bytes &to = pages[restore ? 86 : 88];
    to.resize(std::max(to.size(), from.size()));
    for (const auto &[first, last] : {std::pair{ModuleIdentFirst, ModuleIdentLast}, std::pair{ModuleAsnFirst, ModuleAsnLast}})
        for (std::size_t i = first; i <= last && i < from.size(); ++i)
            to[i] = from[i];
    if (action.index == 2)
        parameters[119].elements[0] = parameters[101].elements[0];
    return result;
}

SubReply UnitModel::answer(const SubRequest &r, std::chrono::steady_clock::time_point now)
{
    m_now = now;
    if (family == Family::Vut)
        runClock();
    // Malformed requests are refused before any other check, even when the session is lost.
    if (!r.malformed.empty())
        return refusal(r);
    // After a lost session only ping and login get through, until a password is accepted again.
    if (state.sessionLost && r.code != code::Ping && r.code != code::Password)
        return errorReply(r, errors.sessionLost);

    auto guarded = [&](Guard guard) { return guard != Guard::KeyWindow || state.writeOpen; };

    switch (r.code) {
    case code::Ping:
        return ok(r, {static_cast<std::uint8_t>(family), status});

    case code::Password: {
        const int level = r.field1;
        // The level comes from field1 and must lie in minLevel..maxLevel. A failed login leaves
        // the current level unchanged.
        if (level < minLevel || level > maxLevel || !passwordMatches(level, r.data))
            return errorReply(r, errors.wrongPassword);
        state.level = level;
        state.sessionLost = false;
        return ok(r);
    }

    case code::Logout:
        state.level = 0;
        return ok(r);

    case code::ReadParam:
    case code::WriteParam:
    case code::WriteParamRam: {
        const int number = r.parameterNumber();
        const int index = r.parameterIndex();
        const auto it = parameters.find(number);
        if (number < 0 || index < 0 || it == parameters.end())
            return errorReply(r, errors.unknown);
        Parameter &p = it->second;
        const bool read = r.code == code::ReadParam;
        // The session's level must reach the parameter's read or write level, as the request asks.
        if (state.level < (read ? p.readLevel : p.writeLevel))
            return errorReply(r, errors.accessDenied);
        return read ? readParameter(r, p, index) : writeParameter(r, p, number, index);
    }

    case code::ReadPage:
    case code::ReadPageNode: {
        const bool node = r.code == code::ReadPageNode;
        // The node form names the page in field1 and takes an offset and a count. The plain form
        // names the page in word and reads from 0.
        const int page = node ? r.field1 : r.word;
        if (!pages.count(page))
            return errorReply(r, errors.unknown);
        const Bytes bytes = pageAsRead(page);
        const std::size_t from = std::min<std::size_t>(node ? r.offset : 0, bytes.size());
        // Example: a 30-byte page read with offset 25 and count 10 gives 5 bytes and the trailer
        // {0, 5}, and an offset past the end yields 0 bytes. The plain form sends at most 240
        // bytes.
        const std::size_t count = std::min(bytes.size() - from, node ? r.count : MaxReplyData);
        Bytes body = node ? Bytes{r.field2, r.field1, low(r.offset), high(r.offset)}
                          : numberHighFirst(r);
        body.insert(body.end(), bytes.begin() + static_cast<long>(from),
                    bytes.begin() + static_cast<long>(from + count));
        if (node) // the two bytes that close a page-node reply after its data
            body.insert(body.end(), {0x00, static_cast<std::uint8_t>(count)});
        return ok(r, body);
    }

    case code::WritePage:
    case code::WritePageNode:
    case code::OpenPage: {
        const bool node = r.code != code::WritePage;
        const int page = node ? r.field1 : r.word;
        // Page writes are guarded by the unit's pageWrites setting, not page by page.
        if (!guarded(pageWrites))
            return errorReply(r, errors.writeLocked);
        // A missing page is created and a short page grows to fit the data; bytes past the written
        // range stay.
        Bytes &bytes = pages[page];
        const std::size_t from = node ? r.offset : 0;
        if (bytes.size() < from + r.data.size())
            bytes.resize(from + r.data.size());
        std::copy(r.data.begin(), r.data.end(), bytes.begin() + static_cast<long>(from));
        if (!node)
            return ok(r, numberHighFirst(r));
        // The node reply echoes r.count, not the number of bytes written.
        return ok(r, {r.field2, r.field1, low(r.offset), high(r.offset), 0x00, r.count});
    }

    case code::ReadEeprom: {
        // The whole range must fit inside the memory, or nothing is read.
        if (std::size_t(r.word) + r.count > eeprom.size())
            return errorReply(r, errors.unknown);
        Bytes body{high(r.word), low(r.word), r.count};
        body.insert(body.end(), eeprom.begin() + r.word, eeprom.begin() + r.word + r.count);
        return ok(r, body);
    }

    case code::WriteEeprom:
        // Memory writes follow eepromWrites and must fit inside the memory, which is not grown
        // here.
        if (!guarded(eepromWrites))
            return errorReply(r, errors.writeLocked);
        if (std::size_t(r.word) + r.data.size() > eeprom.size())
            return errorReply(r, errors.unknown);
        std::copy(r.data.begin(), r.data.end(), eeprom.begin() + r.word);
        return ok(r, {high(r.word), low(r.word), r.count});

    case code::BackupBlock: {
        // The unit leads: the opening block (offset 0xFFFF) starts at 0, an acknowledgement
        // with status 0 moves on, any other status has the last block sent again; a block
        // of length 0 ends the transfer.
        if (r.word == 0xFFFF)
            state.backupOffset = 0;
        else if (state.backupOffset < 0)
            return errorReply(r, errors.unknown);
        else if (r.status == 0)
            state.backupOffset += state.backupLast;
        // Example with 100 bytes and a block of 32: the opening request sends bytes 0..31, and
        // each status-0 acknowledgement moves on by the last block's length. Bytes 96..99 go out
        // as a 4-byte block. The next acknowledgement sends a 0-length block and sets the offset
        // to -1, after which blocks get the unknown error until a new opening.
        const int size = static_cast<int>(eeprom.size());
        const int n = std::clamp(size - state.backupOffset, 0, transferBlock);
        state.backupLast = n;
        // The offset goes low byte first, unlike in the page and memory replies.
        Bytes body{low(unsigned(state.backupOffset)), high(unsigned(state.backupOffset)),
                   static_cast<std::uint8_t>(n)};
        body.insert(body.end(), eeprom.begin() + state.backupOffset,
                    eeprom.begin() + state.backupOffset + n);
        if (n == 0)
            state.backupOffset = -1;
        return ok(r, body);
    }

    case code::RestoreBlock: {
        // The unit asks for the bytes it wants next; asking for none ends the transfer.
        if (r.word == 0xFFFF) {
            state.restoreOffset = 0;
        } else {
            // A restore block must start at the offset the unit asked for and bring no more than
            // it wanted. A shorter block is accepted, and the next request starts after it.
            if (state.restoreOffset < 0 || r.word != state.restoreOffset
                || r.data.size() > std::size_t(state.restoreWanted))
                return errorReply(r, errors.badValue);
            std::copy(r.data.begin(), r.data.end(), eeprom.begin() + state.restoreOffset);
            state.restoreOffset += static_cast<int>(r.data.size());
        }
        const int offset = state.restoreOffset;
        state.restoreWanted = std::clamp(static_cast<int>(eeprom.size()) - offset, 0, transferBlock);
        if (state.restoreWanted == 0)
            state.restoreOffset = -1;
        // The reply gives the offset just reached and how many bytes the unit wants next; 0 ends
        // the transfer.
        return ok(r, {low(unsigned(offset)), high(unsigned(offset)),
                      static_cast<std::uint8_t>(state.restoreWanted)});
    }
    }
    // Any code not handled above is refused.
    return refusal(r);
}

} // namespace sim
