#pragma once

// GTK may only be touched from the thread that runs its main loop. These
// helpers carry work there from the worker threads that run commands.

#include <functional>
#include <string>

namespace zyphor::platform::linux_desktop {

// Runs `work` on the main thread later; returns at once.
void post_to_main(std::function<void()> work);

// Runs `work` on the main thread and waits for it to finish. Called on the
// main thread it runs at once. When no main loop runs (the command line),
// the caller's thread is the main thread and runs it directly.
void run_on_main(const std::function<void()>& work);

// Marks the calling thread as the one that owns GTK; called once at start.
void claim_main_thread();

// Whether the calling thread owns GTK.
bool on_main_thread();

// Starts GTK for the desktop services on first use. False when there is no
// display; `reason` then says why.
bool ensure_gtk(std::string* reason);

// The X display GTK opened, as in $DISPLAY; empty when GTK is not running
// or draws through another backend (Wayland). Known once ensure_gtk is true.
const std::string& gtk_x11_display();

}  // namespace zyphor::platform::linux_desktop
