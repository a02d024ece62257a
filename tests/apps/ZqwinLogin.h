// How a person gets in in the Xvfb tests of zqwin: the password typed into
// the login window, and the terminal settings window waited for and a user's
// code typed into its first field to bring his own record.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/ZqwinSession.h"

namespace zqwin_login {

constexpr const char* kLoginWindow = "^ Programa VELMORA$";
constexpr const char* kTerminalSettings = "Configurar Terminal Usuario";

// Password and Enter in the login window.
inline ::testing::AssertionResult LogIn(TZqwinSession& Zqwin, const std::string& Password) {
    if (Zqwin.WaitWindow(kLoginWindow).empty())
        return ::testing::AssertionFailure() << "no login window\n" << Zqwin.ErrorOutput();
    Zqwin.Type(Password);
    Zqwin.Key("Return");
    return ::testing::AssertionSuccess();
}

// A wrong password and Enter, then Enter on the message that refuses it.
inline ::testing::AssertionResult RefusedLogIn(TZqwinSession& Zqwin, const std::string& Password) {
    ::testing::AssertionResult typed = LogIn(Zqwin, Password);
    if (!typed) return typed;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Zqwin.Key("Return");
    return typed;
}

// The terminal settings window started on its own (ZQ7CUSMF), given time to
// settle before keys and clicks go to it; its id in Id.
inline ::testing::AssertionResult TerminalSettingsShown(TZqwinSession& Zqwin, std::string* Id = nullptr,
                                                        int SettleMs = 800) {
    const std::string id = Zqwin.WaitWindow(kTerminalSettings);
    if (id.empty()) return ::testing::AssertionFailure() << "no terminal settings window\n" << Zqwin.ErrorOutput();
    if (Id) *Id = id;
    std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
    return ::testing::AssertionSuccess();
}

// The user's Code and Enter in the terminal settings' first field: that
// user's record, given SettleMs to show.
inline void OwnRecord(TZqwinSession& Zqwin, const std::string& Code, int SettleMs) {
    Zqwin.Type(Code);
    Zqwin.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
}

}  // namespace zqwin_login
