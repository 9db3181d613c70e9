/*
 * Registers the logo-click message by name on the first call and returns that id afterwards.
 */
#include "foundation/window_messages.h"

#include "platform/message_window.h"

MessageId logoClickMessage()
{
    static const MessageId id = platform::registerMessage("OnLogoClick");
    return id;
}
