// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/Process.h"
#include "support/XServer.h"

namespace tavelo::test {

// The real program on a test X server, with its configuration and runtime folders in a
// temporary directory of its own, never the user's.
class TaveloProcess {
public:
    TaveloProcess(XServer& x, std::filesystem::path home);
    ~TaveloProcess();

    // Variables the program starts with besides its folders (an input method's, say).
    void addEnvironment(const std::map<std::string, std::string>& variables) {
        extraEnvironment_.insert(variables.begin(), variables.end());
    }
    // Starts the program and waits until it watches the clipboard.
    void start();
    void stop();
    bool started() const { return process_ != nullptr; }
    Process& process() { return *process_; }

    std::filesystem::path storeFile() const {
        return home_ / "config" / "tavelo" / "defaults.json";
    }
    std::string storeContent() const { return readFile(storeFile()); }
    std::map<std::string, std::string> environment() const;

private:
    XServer& x_;
    std::filesystem::path home_;
    std::unique_ptr<Process> process_;
    std::map<std::string, std::string> extraEnvironment_;
};

}  // namespace tavelo::test
