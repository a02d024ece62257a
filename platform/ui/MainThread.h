#pragma once
// Work that must run on the thread of the windowing library's application.
#include <functional>

// True on the application's thread, or when there is no application.
bool OnMainThread();

// Runs Work on the application's thread while the calling thread waits; a
// failure of Work is raised again on the calling thread.
void RunOnMainThread(const std::function<void()>& Work);
