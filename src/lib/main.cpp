// The program's entry. The built-in configuration and the embedded interface are complete; the
// window that shows them is started from here once the desktop layer exists.
#include <cstdio>
#include <iostream>

#include "lib/app_context.h"
#include "lib/assets.h"

int main() {
  const qelvo::AppContext context = qelvo::build_app_context(qelvo::embedded_assets());
  auto page = qelvo::serve_asset(context, "/");
  if (!page) {
    std::cerr << "Unable to run " << context.identity.product_name << ": " << page.error() << "\n";
    return 1;
  }
  std::cout << context.identity.product_name << " " << context.identity.version << " ("
            << context.identity.identifier << "): " << context.assets->files.size()
            << " interface files embedded; the page is " << page->body.size() << " bytes.\n"
            << "The desktop window is not part of this build yet.\n";
  return 0;
}
