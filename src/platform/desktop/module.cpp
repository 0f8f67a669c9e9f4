/*
 * Finds and opens the desktop shared library, and builds proxies for the clipboard, notifier and
 * URL opener that put off the load until one of them is called. A proxy call asks the shared
 * OnDemand for the services, which loads the module and makes them on first use, and then forwards
 * its arguments to the real service. The result of the first load, good or bad, is kept for the
 * life of the process, so a failed load is not tried again.
 */
#include <dlfcn.h>

#include <memory>
#include <mutex>

#include "platform/desktop/module.hpp"

namespace zyphor::platform {
namespace {

namespace fs = std::filesystem;

// Tries the candidates in order. For an executable in /opt/z/bin the second one lies in
// /opt/z/lib/zyphor. A file that exists but fails to load lets the search go on, while one that
// loads without the expected symbol ends it.
std::expected<const DesktopEntryPoints*, std::string> open_module() {
  auto exe_dir = executable_dir();
  if (!exe_dir) return std::unexpected(exe_dir.error());
  const fs::path candidates[] = {*exe_dir / kDesktopModuleFile,
                                 exe_dir->parent_path() / "lib" / "zyphor" / kDesktopModuleFile};
  std::string failures;
  for (const auto& file : candidates) {
    std::error_code error;
    // With the error code passed, a path that cannot be examined counts as absent instead of
    // throwing.
    if (!fs::exists(file, error)) continue;
    // Bound now, so a module that does not fit this program fails here with
    // its reason rather than later in the middle of a call.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      // Copied at once, because a later dl call may overwrite the text. If both candidates fail,
      // the second reason replaces the first.
      failures = dlerror();
      continue;
    }
    // dlsym yields the address of the symbol itself, so the module has to export a
    // DesktopEntryPoints object under this name, not a function returning one.
    auto* entry_points =
        static_cast<const DesktopEntryPoints*>(dlsym(module, kDesktopEntryPointsName));
    if (entry_points == nullptr)
      return std::unexpected(file.string() + " is not the desktop module");
    return entry_points;  // the module stays loaded for the life of the process
  }
  if (!failures.empty()) return std::unexpected(failures);
  return std::unexpected(std::string("the desktop module ") + kDesktopModuleFile +
                         " is missing beside " + exe_dir->string());
}

// The desktop services behind the command line's proxies, loaded once by
// whichever proxy is used first.
class OnDemand {
 public:
  // Concurrent first callers wait in call_once until the load has ended, so both members are
  // settled before they are read without a lock. An empty failure_ means success. The returned
  // pointer refers to a member and is valid only while this OnDemand lives.
  std::expected<DesktopServices*, std::string> services() {
    std::call_once(once_, [this] {
      auto desktop = load_desktop();
      if (!desktop) {
        failure_ = desktop.error();
        return;
      }
      loaded_ = (*desktop)->make_services();
    });
    if (!failure_.empty()) return std::unexpected(failure_);
    return &loaded_;
  }

 private:
  std::once_flag once_;
  DesktopServices loaded_;
  std::string failure_;
};

// A failed load is returned through the same error channel as a failure of the clipboard itself.
class OnDemandClipboard : public Clipboard {
 public:
  explicit OnDemandClipboard(std::shared_ptr<OnDemand> desktop) : desktop_(std::move(desktop)) {}
  Outcome write_text(std::string_view text) override {
    auto services = desktop_->services();
    if (!services) return std::unexpected(services.error());
    return (*services)->clipboard->write_text(text);
  }
  Outcome write_image(const RgbaImage& image) override {
    auto services = desktop_->services();
    if (!services) return std::unexpected(services.error());
    return (*services)->clipboard->write_image(image);
  }
  std::expected<ClipboardContent, std::string> read() override {
    auto services = desktop_->services();
    if (!services) return std::unexpected(services.error());
    return (*services)->clipboard->read();
  }

 private:
  std::shared_ptr<OnDemand> desktop_;
};

class OnDemandNotifier : public Notifier {
 public:
  explicit OnDemandNotifier(std::shared_ptr<OnDemand> desktop) : desktop_(std::move(desktop)) {}
  Outcome show(std::string_view title, std::string_view body) override {
    auto services = desktop_->services();
    if (!services) return std::unexpected(services.error());
    return (*services)->notifier->show(title, body);
  }

 private:
  std::shared_ptr<OnDemand> desktop_;
};

class OnDemandOpener : public UrlOpener {
 public:
  explicit OnDemandOpener(std::shared_ptr<OnDemand> desktop) : desktop_(std::move(desktop)) {}
  Outcome open(std::string_view url) override {
    auto services = desktop_->services();
    if (!services) return std::unexpected(services.error());
    return (*services)->opener->open(url);
  }

 private:
  std::shared_ptr<OnDemand> desktop_;
};

}  // namespace

// The static is initialised once even when several threads arrive together, and it keeps an error
// as well as a success.
std::expected<const DesktopEntryPoints*, std::string> load_desktop() {
  static const auto loaded = open_module();
  return loaded;
}

// One OnDemand is shared by the three proxies, which keep it alive between them, so whichever is
// used first makes the services for the others too.
DesktopServices services_on_demand() {
  auto desktop = std::make_shared<OnDemand>();
  return {.clipboard = std::make_shared<OnDemandClipboard>(desktop),
          .notifier = std::make_shared<OnDemandNotifier>(desktop),
          .opener = std::make_shared<OnDemandOpener>(desktop)};
}

}  // namespace zyphor::platform
