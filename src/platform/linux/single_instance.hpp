#pragma once

// One window per user's data: started a second time, the program brings the
// open window to the front and ends, as desktop programs do. The first start
// owns a name on the session bus (GtkApplication); a later start with the
// same name asks it to show its window. The name comes from the data folder,
// so two starts that would share the user's files share the window, while a
// program with folders of its own (a test's, another user's) opens its own.
// Screenshots, automation, dev and benchmark runs always run on their own.

#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "core/paths.hpp"
#include "platform/desktop/module.hpp"

namespace zyphor::platform::linux_desktop {

// The bus name of the program that owns this data folder, or nothing when
// this start runs on its own.
std::optional<std::string> instance_id(const Paths& paths, const WindowOptions& options);

class SingleInstance {
 public:
  enum class Role {
    Alone,   // no name to share, or the session bus could not be used
    First,   // this start owns the window
    Second,  // another start owns it and has been asked to show it
  };

  // Registers on the session bus (GTK must be started). A second start asks
  // the first one to show its window before this returns.
  SingleInstance(const Paths& paths, const WindowOptions& options);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }

  // From now on, a second start brings `window` to the front.
  void show_on_second_start(GtkWindow* window);

 private:
  GtkApplication* application_ = nullptr;
  Role role_ = Role::Alone;
};

}  // namespace zyphor::platform::linux_desktop
