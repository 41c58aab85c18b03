// A copy of the app's first launch, over and over: takes the ID file away and saves the given
// ID in its place until it is killed. With "killed-writing" third, it saves once and is killed by
// the system at its first write (a file-size limit of zero), between creating and writing.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "preview/ids/store.hpp"
#include "runtime/runtime.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const std::filesystem::path folder = argv[1];
  const std::string id = argv[2];
  runtime::Runtime rt(1);
  preview::ids::FileStore store(folder);
  if (argc > 3 && std::string_view(argv[3]) == "killed-writing") {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &none);
    (void)runtime::block_on(rt, store.add(id));
    return 2;
  }
  for (;;) {
    ::unlink(store.path().c_str());
    if (!runtime::block_on(rt, store.add(id))) return 1;
  }
}
