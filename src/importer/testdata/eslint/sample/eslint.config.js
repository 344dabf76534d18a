// The rules the sample breaks on purpose; warnings and errors both, so the
// importer's --min-level has something to filter.
module.exports = [
  {
    files: ["src/**/*.js"],
    languageOptions: { sourceType: "commonjs", globals: { module: "readonly", console: "readonly" } },
    rules: {
      "no-unused-vars": "error",
      "no-undef": "error",
      eqeqeq: "warn",
      "no-var": "warn",
    },
  },
];
