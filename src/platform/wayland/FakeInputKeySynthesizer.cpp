// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/FakeInputKeySynthesizer.h"

#include <fake-input-client-protocol.h>
#include <QCoreApplication>

namespace tavelo::platform {

// Sends the paste keys as KWin fake input requests over the shared connection. The grant is asked
// for by the constructor and again by reconnected, as it belongs to one connection. The
// constructor does not test fakeInput() for null, so it must be there beforehand.
FakeInputKeySynthesizer::FakeInputKeySynthesizer(WaylandConnection& connection,
                                                 WaylandClipboard& clipboard)
    : WaylandKeySynthesizer(connection, clipboard) {
    authenticate();
}

void FakeInputKeySynthesizer::authenticate() {
    const QByteArray reason =
        QCoreApplication::translate("Tavelo", "Pega la entrada elegida del historial").toUtf8();
    org_kde_kwin_fake_input_authenticate(connection_.fakeInput(), "Tavelo", reason.constData());
    connection_.flush();
}

void FakeInputKeySynthesizer::reconnected() {
    if (connection_.fakeInput() != nullptr) {
        authenticate();
    }
}

FakeInputKeySynthesizer::~FakeInputKeySynthesizer() {
    // Done here because in the base destructor a call to send would no longer reach this class's
    // override.
    releaseModifiers();
}

void FakeInputKeySynthesizer::send(std::uint32_t code, Modifier, bool down) {
    if (connection_.fakeInput() != nullptr) {
        org_kde_kwin_fake_input_keyboard_key(connection_.fakeInput(), code, down ? 1 : 0);
    }
}

}  // namespace tavelo::platform
