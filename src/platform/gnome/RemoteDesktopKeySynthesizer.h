#pragma once

#include <QString>
#include <memory>

#include "platform/KeySynthesizer.h"

namespace tavelo::platform {

// The paste key sent through mutter's remote desktop interface on the session bus. The session
// is opened at start and kept while Tavelo runs; it ends with our bus connection.
class RemoteDesktopKeySynthesizer : public KeySynthesizer {
public:
    // None when the interface is missing or refuses a session.
    static std::unique_ptr<RemoteDesktopKeySynthesizer> create();
    ~RemoteDesktopKeySynthesizer() override;

    bool trusted() const override { return true; }
    void postPaste() override;

private:
    explicit RemoteDesktopKeySynthesizer(QString session) : session_(std::move(session)) {}
    void keysym(unsigned int symbol, bool pressed) const;

    QString session_;  // its object path
};

}  // namespace tavelo::platform
