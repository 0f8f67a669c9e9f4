#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace zyphor::testing {

// The substitute game services (build/demo-services) as a child process on a
// free loopback port, stopped when the object goes.
class DemoServices {
 public:
  explicit DemoServices(const std::vector<std::string>& extra_args = {});
  ~DemoServices();
  DemoServices(const DemoServices&) = delete;
  DemoServices& operator=(const DemoServices&) = delete;

  const std::string& url() const { return url_; }  // http://127.0.0.1:PORT

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace zyphor::testing
