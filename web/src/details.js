// The selected object's pane, always in view beside the tree: its facts, its
// values as of the shown frame, and the plot it shares with pinned objects.
import { element, formatNumber } from './dom.js';
import { ObjectPlot } from './plot.js';

export class DetailsPane {
  constructor(root, { onSeek, onPinsChanged }) {
    this.root = root;
    this.title = root.querySelector('#details-title');
    this.details = root.querySelector('#object-details');
    this.pinButton = root.querySelector('#pin');
    this.pinList = root.querySelector('#pinned');
    this.plot = new ObjectPlot(root.querySelector('#object-chart'), root.querySelector('#attribute-chart'), { onSeek });
    this.selected = null;
    this.pinned = [];
    this.onPinsChanged = onPinsChanged;
    this.pinButton.addEventListener('click', () => {
      if (this.selected === null) return;
      if (this.pinned.includes(this.selected)) this.pinned = this.pinned.filter((i) => i !== this.selected);
      else this.pinned.push(this.selected);
      this.onPinsChanged();
    });
  }

  select(index) {
    this.selected = index;
  }

  // The objects on the plot: the selected one first, then the pinned ones.
  plotted() {
    const all = this.selected === null ? [] : [this.selected];
    for (const index of this.pinned) if (!all.includes(index)) all.push(index);
    return all;
  }

  update(run, k, settings) {
    this.root.classList.toggle('empty', this.selected === null);
    this.pinButton.textContent = this.pinned.includes(this.selected) ? 'Unpin' : 'Pin to plot';
    this.showPins(run);
    if (this.selected === null || !run) {
      this.title.textContent = 'No object selected';
      this.details.replaceChildren(element('p', { class: 'hint' }, 'Select an object in the tree or the scene.'));
      this.plot.update(run, this.pinned.map((index) => ({ index, name: nameOf(run, index) })), k, settings);
      return;
    }
    const index = this.selected;
    const object = run.objects.get(index);
    const state = run.valuesAt(index, k);
    this.title.textContent = object ? object.name : `#${index}`;
    const rows = [
      ['index', String(index)],
      ['name', object ? object.name : '(not announced)'],
      ['mesh', object ? object.mesh || '(none)' : ''],
      ['parent', object && object.parent !== null ? parentText(run, object.parent) : '(none)'],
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
    this.plot.update(run, this.plotted().map((i) => ({ index: i, name: nameOf(run, i) })), k, settings);
  }

  showPins(run) {
    const text = this.pinned.length ? `pinned: ${this.pinned.map((i) => nameOf(run, i)).join(', ')}` : '';
    if (this.pinList.textContent !== text) this.pinList.textContent = text;
  }
}

function nameOf(run, index) {
  return run?.objects.get(index)?.name ?? `#${index}`;
}

function parentText(run, parent) {
  const object = run.objects.get(parent);
  return object ? `${parent} (${object.name})` : `${parent} (not announced)`;
}
