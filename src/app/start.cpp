#include "app/start.hpp"

#include <cstdio>

#include "context/app_context.hpp"

namespace velto {

int run(int, char**) {
  const auto ctx = app_context(embedded_assets());
  std::fprintf(stderr, "%.*s %.*s: the window shell is not built yet\n", int(ctx.config.product_name.size()),
               ctx.config.product_name.data(), int(ctx.config.version.size()), ctx.config.version.data());
  return 1;
}

}  // namespace velto
