// Configuration for the interface benchmarks. It imports nothing but Node's own modules, since
// the packages live in ui/node_modules, which this folder cannot resolve from.
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repository = resolve(here, "../..");

export default {
  // The same build settings and snapshot keys the interface is built with.
  define: {
    __QELVO_BUILD__: readFileSync(
      resolve(repository, "settings/product.json"),
      "utf8",
    ),
    __QELVO_SNAPSHOT_KEYS__: readFileSync(
      resolve(repository, "settings/snapshot_keys.json"),
      "utf8",
    ),
  },
  test: {
    root: repository,
    benchmark: { include: ["bench/ui/**/*.bench.ts"] },
    environment: "node",
  },
};
