import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import reactRefresh from "eslint-plugin-react-refresh";
import globals from "globals";
import tseslint from "typescript-eslint";

// The page's layers, lowest first: a folder imports only from itself and the layers below it
// (folders of one layer not from each other). Test helpers shared across folders live in
// src/testing, which any test may import.
const LAYERS = [["native"], ["state"], ["flows"], ["controls"], ["views", "dialogs"], ["frame"]];

const TESTS = ["src/**/*.test.{ts,tsx}", "src/**/test*.ts"];

// One rule per folder: its code may not import the folders `barred`; its tests may also import
// src/testing.
function zone(folder, barred, files, ignores = []) {
  return {
    files,
    ignores,
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: `^(\\.\\./)+(${barred.join("|")})/`,
              message: `${folder}/ imports only from itself and the layers below it.`,
            },
          ],
        },
      ],
    },
  };
}

const layerZones = LAYERS.flatMap((layer, rank) =>
  layer.flatMap((folder) => {
    const barred = [...layer.filter((f) => f !== folder), ...LAYERS.slice(rank + 1).flat()];
    const code = [`src/${folder}/**/*.{ts,tsx}`];
    const tests = TESTS.map((t) => t.replace("src/**", `src/${folder}/**`));
    return [zone(folder, [...barred, "testing"], code, TESTS), zone(folder, barred, tests)];
  }),
);

export default defineConfig(
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, tseslint.configs.recommended],
    languageOptions: {
      ecmaVersion: 2022,
      globals: globals.browser,
    },
    plugins: {
      "react-hooks": reactHooks,
      "react-refresh": reactRefresh,
    },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "react-refresh/only-export-components": ["warn", { allowConstantExport: true }],
    },
  },
  ...layerZones,
  {
    files: ["*.config.{js,ts}"],
    languageOptions: { globals: globals.node },
  },
);
