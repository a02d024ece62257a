// Shared by the tests of the core's windows: a fresh global module with a
// small text library, and a script that answers a modal window with keys.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/win/TextLibrary.h"
#include "platform/win/WinProcess.h"

namespace corewin {

// Key names of the scripts.
inline Qt::Key KeyOf(const std::string& name) {
    static const std::map<std::string, Qt::Key> keys{
        {"Enter", Qt::Key_Return}, {"Esc", Qt::Key_Escape}, {"End", Qt::Key_End},   {"Home", Qt::Key_Home},
        {"Tab", Qt::Key_Tab},      {"Back", Qt::Key_Backspace}, {"Right", Qt::Key_Right},
        {"Left", Qt::Key_Left},    {"F3", Qt::Key_F3},         {"Space", Qt::Key_Space}};
    return keys.at(name);
}

// Sends the keys, one by one, to whatever holds the focus once the modal
// window is up; after the last key, closes whatever modal window is still
// open with Cancel so that a wrong script cannot hang the test.
inline void ScriptKeys(std::vector<std::string> keys, std::function<void()> before = nullptr) {
    QTimer::singleShot(0, [keys, before] {
        Application->ProcessMessages();
        // On a real X server the window must be mapped and active before
        // keys can reach it.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            (void)QTest::qWaitForWindowExposed(modal, 2000);
            (void)QTest::qWaitForWindowActive(modal, 2000);
        }
        if (before) before();
        for (const std::string& k : keys) {
            QWidget* w = QApplication::focusWidget();
            if (!w) w = QApplication::activeModalWidget();
            if (!w) break;
            if (k.size() == 1) QTest::keyClick(w, k[0]);
            else QTest::keyClick(w, KeyOf(k));
            Application->ProcessMessages();
        }
        QTimer::singleShot(50, [] {
            TCustomForm* f = ActiveForm();
            if (!f) f = dynamic_cast<TCustomForm*>(ControlOfWidget(QApplication::activeModalWidget()));
            if (f && f->Modal() && f->ModalResult == mrNone) f->ModalResult = 99;
        });
    });
}

class CoreWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char arg0[] = "test_core";
        char* argv[] = {arg0};
        SetProgramArguments(1, argv);
        InitZQ7GLOB();
        Application->Initialize();
        dir_ = std::filesystem::temp_directory_path() / ("zq7win-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        Application->ProcessMessages();
        InitZQ7GLOB();
        std::filesystem::current_path(oldCwd_);
        std::filesystem::remove_all(dir_);
    }
    // Loads a text library (as "ZT" with host code "QA") holding these texts.
    void LoadTexts(const std::map<uint32_t, std::string>& texts) {
        std::ofstream(dir_ / "ZTQANG01.DLL", std::ios::binary) << TTextLibrary::Build(texts);
        ZQ7GLOB->HostProgramCode = "QA";
        ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
    }
    std::filesystem::path dir_, oldCwd_;
};

}  // namespace corewin
