// The plots of the selected object and those pinned beside it: positions and
// angles on axes of their own, named by the current reading, the attribute
// bytes as steps, values on hover, and a cursor at the timeline's moment.
import uPlot from 'uplot';
import { cssColourOf } from './colours.js';

const MAX_POINTS = 1500;
const AXIS_STYLE = { stroke: '#8a949e', grid: { stroke: '#2c333b' }, ticks: { stroke: '#2c333b' } };
const DASHES = [[], [6, 3], [2, 3]];
const ANGLE_NAMES = { X: 'roll', Y: 'pitch', Z: 'yaw' };

// Channel names under a reading of the values: x, y, z, then the three
// angles (about X, Y and Z); the axes carry the units, the order they are
// applied in and whether positions are relative to the parent.
export function channelNames() {
  return ['x', 'y', 'z', ...['X', 'Y', 'Z'].map((axis) => `${ANGLE_NAMES[axis]} ${axis}`)];
}

export function axisLabels(settings) {
  return {
    position: settings.frame === 'world' ? 'm, world' : 'm, rel. parent',
    angle: `${settings.angleUnit === 'deg' ? '°' : 'rad'}, ${settings.angleOrder}`,
  };
}

// Up to MAX_POINTS frames spread over the run's frames, oldest first.
export function plotFrames(run, maxPoints = MAX_POINTS) {
  const first = run.firstFrame;
  const count = run.endFrame - first;
  const step = Math.max(1, Math.ceil(count / maxPoints));
  const frames = [];
  for (let k = first; k < run.endFrame; k += step) frames.push(k);
  if (count > 0 && frames[frames.length - 1] !== run.endFrame - 1) frames.push(run.endFrame - 1);
  return frames;
}

function cursorPlugin(plot) {
  return {
    hooks: {
      draw: (chart) => {
        if (plot.cursorTime === null) return;
        const x = chart.valToPos(plot.cursorTime, 'x', true);
        if (!Number.isFinite(x)) return;
        const ctx = chart.ctx;
        ctx.save();
        ctx.strokeStyle = '#ffffff';
        ctx.lineWidth = devicePixelRatio;
        ctx.beginPath();
        ctx.moveTo(x, chart.bbox.top);
        ctx.lineTo(x, chart.bbox.top + chart.bbox.height);
        ctx.stroke();
        ctx.restore();
      },
    },
  };
}

export class ObjectPlot {
  constructor(poseBox, attributeBox, { onSeek }) {
    this.poseBox = poseBox;
    this.attributeBox = attributeBox;
    this.onSeek = onSeek;
    this.charts = [];
    this.key = null;
    this.cursorTime = null;
    this.dataKey = null;
  }

  // objects: [{index, name}] to draw; the first is the selected one.
  update(run, objects, k, settings) {
    if (!run || objects.length === 0 || run.endFrame === run.firstFrame) {
      this.destroy();
      return;
    }
    const width = Math.max(200, this.poseBox.clientWidth);
    const key = `${run.id}|${objects.map((o) => o.index).join(',')}|${JSON.stringify(axisLabels(settings))}|${width}`;
    if (key !== this.key) {
      this.destroy();
      this.create(objects, settings, width);
      this.key = key;
    }
    const dataKey = `${run.firstFrame}:${run.endFrame}`;
    if (dataKey !== this.dataKey) {
      const [pose, attributes] = this.data(run, objects);
      this.charts[0].setData(pose);
      this.charts[1].setData(attributes);
      this.dataKey = dataKey;
    }
    const time = k >= run.firstFrame && k < run.endFrame ? run.timeOf(k) / 1000 : null;
    if (time !== this.cursorTime) {
      this.cursorTime = time;
      for (const chart of this.charts) chart.redraw(false, false);
    }
  }

  data(run, objects) {
    const frames = plotFrames(run);
    const times = frames.map((k) => run.timeOf(k) / 1000);
    const pose = [times];
    const attributes = [times];
    for (const object of objects) {
      const states = frames.map((k) => run.valuesAt(object.index, k));
      for (let i = 0; i < 6; i++) pose.push(states.map((s) => (s && Number.isFinite(s.values[i]) ? s.values[i] : null)));
      for (let i = 0; i < 3; i++) attributes.push(states.map((s) => (s ? s.attributes[i] : null)));
    }
    return [pose, attributes];
  }

  create(objects, settings, width) {
    const names = channelNames();
    const labels = axisLabels(settings);
    const prefix = (object) => (objects.length > 1 ? `${object.name} ` : '');
    const poseSeries = [{ label: 't [s]' }];
    const attributeSeries = [{ label: 't [s]' }];
    objects.forEach((object, n) => {
      const stroke = objects.length > 1 ? cssColourOf(object.index) : null;
      const dash = objects.length > 1 ? DASHES : [[], [], []];
      const colours = ['#e0605a', '#6cc570', '#4e9af1'];
      for (let i = 0; i < 6; i++)
        poseSeries.push({
          label: `${prefix(object)}${names[i]}`,
          scale: i < 3 ? 'm' : 'angle',
          stroke: stroke ?? colours[i % 3],
          dash: i < 3 ? dash[i] : (dash[i - 3].length ? dash[i - 3] : [4, 2]),
          width: n === 0 ? 1.5 : 1,
        });
      for (let i = 0; i < 3; i++)
        attributeSeries.push({
          label: `${prefix(object)}byte ${i}`,
          scale: 'bytes',
          stroke: stroke ?? colours[i],
          dash: dash[i],
          paths: uPlot.paths.stepped({ align: 1 }),
          width: 1,
        });
    });
    const common = {
      width,
      scales: { x: { time: false } },
      legend: { live: true },
      cursor: { sync: { key: 'object-plots' } },
      plugins: [cursorPlugin(this)],
    };
    this.charts = [
      new uPlot(
        {
          ...common,
          height: 170,
          series: poseSeries,
          axes: [
            { ...AXIS_STYLE },
            { ...AXIS_STYLE, scale: 'm', label: labels.position, size: 46 },
            { ...AXIS_STYLE, scale: 'angle', side: 1, label: labels.angle, size: 46, grid: { show: false } },
          ],
        },
        [[]],
        this.poseBox,
      ),
      new uPlot(
        {
          ...common,
          height: 90,
          series: attributeSeries,
          scales: { x: { time: false }, bytes: { range: [0, 255] } },
          axes: [{ ...AXIS_STYLE }, { ...AXIS_STYLE, scale: 'bytes', size: 46 }],
        },
        [[]],
        this.attributeBox,
      ),
    ];
    // A click on a plot moves the timeline to that moment.
    for (const chart of this.charts) {
      chart.over.addEventListener('click', () => {
        const left = chart.cursor.left;
        if (left === undefined || left < 0) return;
        this.onSeek(chart.posToVal(left, 'x') * 1000);
      });
    }
  }

  destroy() {
    for (const chart of this.charts) chart.destroy();
    this.charts = [];
    this.key = null;
    this.dataKey = null;
    this.cursorTime = null;
  }
}
