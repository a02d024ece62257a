// The maker's separate programs (the updater, the uninstaller and the
// remote-support tool) have no counterpart in this system: each is a program
// named in a setting of the workstation, off while the setting is empty.
// The settings are the environment variables ZQ_UPDATER, ZQ_UNINSTALLER and
// ZQ_REMOTE_SUPPORT, each the path of one program (no arguments: the
// program's own arguments are passed as a list, never through a shell).
#pragma once

#include <string>
#include <vector>

enum class TMakerTool { Updater, Uninstaller, RemoteSupport };

// The setting's name and the program it names ("" while off).
std::string MakerToolSetting(TMakerTool Tool);
std::string MakerToolProgram(TMakerTool Tool);
// "El actualizador del programa", ... (for the messages).
std::string MakerToolDescription(TMakerTool Tool);

// Starts the tool with Arguments and does not wait for it. While the setting
// is empty the user is told it is not available; a program that cannot be
// started is said too. True when it started.
bool StartMakerTool(TMakerTool Tool, const std::vector<std::string>& Arguments, const std::string& Caption);

// Starts Program (a native path) with Arguments, detached: true when it
// started; Error holds the reason otherwise.
bool StartDetachedProgram(const std::string& Program, const std::vector<std::string>& Arguments, std::string& Error);

// The maker's page that names the remote-support tool's current version.
extern const char* const RemoteSupportVersionPage;
// Asks Url over https (redirects followed, https only) for at most the
// first 2000 bytes; false with Error when it cannot be had.
bool FetchVersionPage(const std::string& Url, std::string& Answer, std::string& Error);
// An answer "KV*yyyymmdd...": the date; false for any other answer.
bool RemoteSupportAnswerDate(const std::string& Answer, std::string& Date);
// The remote assistance: with the tool set up, asks the maker's page for the
// tool's minimum version, makes sure the tool is at least that new (the
// module check) and starts it. Every failure is said. True when it started.
bool RemoteAssistance(const std::string& PageUrl = RemoteSupportVersionPage);
