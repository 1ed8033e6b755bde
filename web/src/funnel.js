// The funnel chart plug-in, drawing with the chart library already on the
// page (window.Chart), as window.ChartFunnel.
import * as funnel from 'chartjs-chart-funnel';

window.ChartFunnel = funnel;
