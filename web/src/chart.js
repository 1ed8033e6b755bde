// The chart library as the pages use it: bar, line, pie and doughnut charts
// on category and linear scales, with the legend, the tooltip and the area
// fill. Registered as the pages expect to find it, on window.Chart.
import {
  ArcElement,
  BarController,
  BarElement,
  CategoryScale,
  Chart,
  DoughnutController,
  Filler,
  Legend,
  LineController,
  LineElement,
  LinearScale,
  PieController,
  PointElement,
  Tooltip,
  registry,
} from 'chart.js';
import { merge } from 'chart.js/helpers';

Chart.register(
  BarController,
  LineController,
  PieController,
  DoughnutController,
  ArcElement,
  BarElement,
  LineElement,
  PointElement,
  CategoryScale,
  LinearScale,
  Filler,
  Legend,
  Tooltip,
);

// What the funnel plug-in, bundled on its own, takes from the global.
Object.assign(Chart, { Chart, BarController, BarElement, CategoryScale, LinearScale, registry });
Chart.helpers = { merge };

window.Chart = Chart;
