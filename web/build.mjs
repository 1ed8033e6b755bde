// Builds the pages' chart scripts: only the parts of the chart library the
// pages use, minified, and the funnel plug-in against that library.
// Usage: node build.mjs OUT_DIR   (beside the node_modules it bundles from)
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node build.mjs OUT_DIR');
  process.exit(2);
}

const common = {
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  legalComments: 'inline',
  logLevel: 'warning',
  absWorkingDir: here,
};

// The plug-in imports the chart library; on the page that is the one
// already loaded, so both draw with the same registry.
const chartFromPage = {
  name: 'chart-from-page',
  setup(b) {
    b.onResolve({ filter: /^chart\.js(\/helpers)?$/ }, (args) => ({
      path: args.path,
      namespace: 'chart-from-page',
    }));
    b.onLoad({ filter: /.*/, namespace: 'chart-from-page' }, (args) => ({
      contents:
        args.path === 'chart.js'
          ? 'module.exports = window.Chart;'
          : 'module.exports = window.Chart.helpers;',
      loader: 'js',
    }));
  },
};

await build({ ...common, entryPoints: ['src/chart.js'], outfile: path.join(out, 'chart.umd.min.js') });
await build({
  ...common,
  entryPoints: ['src/funnel.js'],
  outfile: path.join(out, 'chartjs-funnel.umd.min.js'),
  plugins: [chartFromPage],
});
