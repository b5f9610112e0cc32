// The side panel: the simulation's name, the object tree, and the selected
// object's details with a chart of its six values over time. Names from the
// stream only ever go into the page as text, never as markup.
import uPlot from 'uplot';

const SERIES_COLOURS = ['#e0605a', '#6cc570', '#4e9af1', '#f1a94e', '#b07de8', '#4fc9c4'];

function element(tag, attributes = {}, text = null) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text !== null) node.textContent = text;
  return node;
}

function formatNumber(value) {
  if (value === null || value === undefined || Number.isNaN(value)) return 'NaN';
  if (!Number.isFinite(value)) return String(value);
  return Math.abs(value) >= 1e5 || (Math.abs(value) < 1e-3 && value !== 0)
    ? value.toExponential(3)
    : value.toFixed(3);
}

export class SidePanel {
  constructor(root, { onSelect, onFocus }) {
    this.root = root;
    this.onSelect = onSelect;
    this.onFocus = onFocus;
    this.simulationName = root.querySelector('#simulation-name');
    this.tree = root.querySelector('#object-tree');
    this.details = root.querySelector('#object-details');
    this.chartBox = root.querySelector('#object-chart');
    this.selected = null;
    this.chart = null;
    this.chartKey = null;
  }

  showRun(store) {
    const simulation = store.simulation;
    this.simulationName.textContent = simulation ? simulation.name || '(unnamed)' : '(no simulation record)';
    this.simulationName.title = simulation
      ? `stop time ${simulation.duration} ms, ${simulation.objectCount} objects`
      : '';
    this.buildTree(store);
  }

  buildTree(store) {
    this.tree.replaceChildren();
    const items = new Map();
    for (const index of store.indices()) {
      const object = store.objects.get(index);
      const item = element('li', { 'data-index': String(index) });
      const row = element('div', { class: 'tree-row' });
      const facts = object ? [object.mesh ? object.mesh.split(/[\\/]/).pop() : 'box', `${object.updateRate}/s`] : ['not announced'];
      row.append(
        element('span', { class: 'tree-index' }, String(index)),
        element('span', { class: 'tree-name' }, object ? object.name : `#${index}`),
        element('span', { class: 'tree-facts', title: object ? object.mesh : '' }, facts.join(' · ')),
        element('span', { class: 'tree-attributes', title: 'attribute bytes' }, ''),
      );
      row.addEventListener('click', () => this.onSelect(index));
      row.addEventListener('dblclick', () => this.onFocus(index));
      item.append(row, element('ul'));
      items.set(index, item);
    }
    for (const [index, item] of items) {
      const object = store.objects.get(index);
      const parent = object && object.parent !== null ? items.get(object.parent) : null;
      if (parent && parent !== item && !item.contains(parent)) parent.querySelector('ul').append(item);
      else this.tree.append(item);
    }
    this.markSelected();
  }

  // The attribute bytes in the tree, as of frame k.
  updateTree(store, k) {
    for (const cell of this.tree.querySelectorAll('.tree-attributes')) {
      const index = Number(cell.closest('li').dataset.index);
      const state = store.valuesAt(index, k);
      cell.textContent = state ? state.attributes.join(' ') : '';
    }
  }

  select(index) {
    this.selected = index;
    this.chartKey = null;
    this.markSelected();
  }

  markSelected() {
    for (const item of this.tree.querySelectorAll('li')) {
      item.classList.toggle('selected', Number(item.dataset.index) === this.selected);
    }
  }

  // Details and chart of the selected object as of frame k.
  update(store, k) {
    if (this.selected === null) {
      this.details.replaceChildren(element('p', { class: 'hint' }, 'Select an object in the tree or the scene.'));
      this.destroyChart();
      return;
    }
    const index = this.selected;
    const object = store.objects.get(index);
    const state = store.valuesAt(index, k);
    const rows = [
      ['index', String(index)],
      ['name', object ? object.name : '(not announced)'],
      ['mesh', object ? object.mesh || '(none)' : ''],
      ['parent', object && object.parent !== null ? this.parentText(store, object.parent) : '(none)'],
      ['update rate', object ? `${object.updateRate} /s` : ''],
      ['geometry', object ? object.geometry.map(formatNumber).join(' ') : ''],
      ['attributes', state ? state.attributes.join(' ') : ''],
      ['values', state ? state.values.map(formatNumber).join(' ') : ''],
    ];
    const table = element('table');
    for (const [name, value] of rows) {
      const tr = element('tr');
      tr.append(element('th', {}, name), element('td', { 'data-field': name }, value));
      table.append(tr);
    }
    this.details.replaceChildren(table);
    this.updateChart(store, index, state ? state.position : -1);
  }

  parentText(store, parent) {
    const object = store.objects.get(parent);
    return object ? `${parent} (${object.name})` : `${parent} (not announced)`;
  }

  updateChart(store, index, end) {
    const track = store.samples.get(index);
    if (!track || end < 0) {
      this.destroyChart();
      return;
    }
    const start = Math.max(0, end - 2000);
    const data = [track.time.slice(start, end + 1).map((t) => t / 1000)];
    for (let i = 0; i < 6; i++) data.push(track.values[i].slice(start, end + 1).map((v) => (Number.isFinite(v) ? v : null)));
    const key = `${index}`;
    if (!this.chart || this.chartKey !== key) {
      this.destroyChart();
      this.chart = new uPlot(
        {
          width: Math.max(200, this.chartBox.clientWidth),
          height: 180,
          scales: { x: { time: false } },
          legend: { live: false },
          series: [{ label: 't (s)' }, ...SERIES_COLOURS.map((stroke, i) => ({ label: `v${i}`, stroke, width: 1 }))],
        },
        data,
        this.chartBox,
      );
      this.chartKey = key;
    } else {
      this.chart.setData(data);
    }
  }

  destroyChart() {
    if (this.chart) this.chart.destroy();
    this.chart = null;
    this.chartKey = null;
  }
}
