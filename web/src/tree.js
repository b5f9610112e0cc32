// The object tree: one row per object under its parent, with a search, a
// collapse per subtree, hide/show per object and per subtree, a colour
// swatch and a trail switch. Double-click frames and follows the object.
import { cssColourOf } from './colours.js';
import { element } from './dom.js';

export class ObjectTree {
  // looks: index -> {hidden, trail}, shared with the scene.
  constructor(root, looks, { onSelect, onDoubleClick, onLooksChanged }) {
    this.root = root;
    this.list = root.querySelector('#object-tree');
    this.search = root.querySelector('#tree-search');
    this.looks = looks;
    this.onSelect = onSelect;
    this.onDoubleClick = onDoubleClick;
    this.onLooksChanged = onLooksChanged;
    this.items = new Map();
    this.children = new Map();
    this.collapsed = new Set();
    this.selected = null;
    // Whether the server was given a folder of meshes (its hello says so).
    this.meshFolder = true;
    this.search.addEventListener('input', () => this.filter());
    // A double-click means frame-and-follow, never select text.
    this.list.addEventListener('mousedown', (event) => {
      if (event.detail > 1) event.preventDefault();
    });
  }

  look(index) {
    if (!this.looks.has(index)) this.looks.set(index, { hidden: false, trail: true });
    return this.looks.get(index);
  }

  build(run, meshStateOf) {
    this.list.replaceChildren();
    this.items = new Map();
    this.children = new Map();
    if (!run) return;
    for (const index of run.indices()) this.items.set(index, this.makeItem(run, index));
    for (const [index, item] of this.items) {
      const object = run.objects.get(index);
      const parent = object && object.parent !== null ? this.items.get(object.parent) : null;
      if (parent && parent !== item && !item.contains(parent)) {
        parent.querySelector(':scope > ul').append(item);
        if (!this.children.has(object.parent)) this.children.set(object.parent, []);
        this.children.get(object.parent).push(index);
      } else {
        this.list.append(item);
      }
    }
    for (const [index, item] of this.items) {
      const hasChildren = this.children.has(index);
      item.classList.toggle('has-children', hasChildren);
      item.classList.toggle('collapsed', hasChildren && this.collapsed.has(index));
      this.showFacts(run, index, meshStateOf(index));
    }
    this.refreshLooks();
    this.markSelected();
    this.filter();
  }

  makeItem(run, index) {
    const object = run.objects.get(index);
    const item = element('li', { 'data-index': String(index) });
    const row = element('div', { class: 'tree-row' });
    const caret = element('button', { type: 'button', class: 'tree-caret', title: 'collapse or expand' });
    const swatch = element('span', { class: 'tree-swatch' });
    swatch.style.background = cssColourOf(index);
    const eye = element('button', { type: 'button', class: 'tree-eye', title: 'hide or show this object' }, '◉');
    const subtree = element(
      'button',
      { type: 'button', class: 'tree-eye-subtree', title: 'hide or show this object and all under it' },
      '◉▾',
    );
    const trail = element('button', { type: 'button', class: 'tree-trail', title: 'trail on or off' }, '~');
    row.append(
      caret,
      swatch,
      element('span', { class: 'tree-index' }, String(index)),
      element('span', { class: 'tree-name', title: object ? object.name : '' }, object ? object.name : `#${index}`),
      element('span', { class: 'tree-facts' }, ''),
      element('span', { class: 'tree-attributes', title: 'attribute bytes' }, ''),
      eye,
      subtree,
      trail,
    );
    caret.addEventListener('click', (event) => {
      event.stopPropagation();
      this.toggleCollapse(index);
    });
    eye.addEventListener('click', (event) => {
      event.stopPropagation();
      this.setHidden([index], !this.look(index).hidden);
    });
    subtree.addEventListener('click', (event) => {
      event.stopPropagation();
      this.setHidden(this.subtreeOf(index), !this.look(index).hidden);
    });
    trail.addEventListener('click', (event) => {
      event.stopPropagation();
      this.look(index).trail = !this.look(index).trail;
      this.refreshLooks();
      this.onLooksChanged();
    });
    row.addEventListener('click', () => this.onSelect(index));
    row.addEventListener('dblclick', () => this.onDoubleClick(index));
    item.append(row, element('ul'));
    item.attributesCell = row.querySelector('.tree-attributes');
    return item;
  }

  // What is drawn for the object: a mesh only once it has loaded.
  showFacts(run, index, meshState) {
    const item = this.items.get(index);
    if (!item) return;
    const object = run.objects.get(index);
    const cell = item.querySelector(':scope > .tree-row > .tree-facts');
    if (!object) {
      cell.textContent = 'not announced';
      return;
    }
    const file = object.mesh ? object.mesh.split(/[\\/]/).pop() : '';
    const shape =
      meshState === 'loaded'
        ? file
        : !object.mesh
          ? 'box'
          : meshState === 'not served' && !this.meshFolder
            ? 'box: no --mesh-dir'
            : `box (${file} ${meshState === 'loading' ? 'loading' : meshState === 'failed' ? 'failed' : 'not found'})`;
    cell.textContent = `${shape} · ${object.updateRate}/s`;
    cell.title = object.mesh;
  }

  subtreeOf(index) {
    const all = [];
    const visit = (at) => {
      if (all.includes(at)) return;
      all.push(at);
      for (const child of this.children.get(at) ?? []) visit(child);
    };
    visit(index);
    return all;
  }

  setHidden(indices, hidden) {
    for (const index of indices) this.look(index).hidden = hidden;
    this.refreshLooks();
    this.onLooksChanged();
  }

  refreshLooks() {
    for (const [index, item] of this.items) {
      const look = this.look(index);
      item.classList.toggle('hidden-object', look.hidden);
      item.classList.toggle('trail-off', !look.trail);
    }
  }

  toggleCollapse(index) {
    if (this.collapsed.has(index)) this.collapsed.delete(index);
    else this.collapsed.add(index);
    this.items.get(index)?.classList.toggle('collapsed', this.collapsed.has(index));
  }

  // Rows whose name or index hold the search text, with the rows above them.
  filter() {
    const text = this.search.value.trim().toLowerCase();
    this.list.classList.toggle('searching', text !== '');
    if (!text) {
      for (const item of this.items.values()) item.classList.remove('no-match');
      return;
    }
    const shown = new Set();
    for (const [index, item] of this.items) {
      const name = item.querySelector(':scope > .tree-row > .tree-name').textContent.toLowerCase();
      if (!name.includes(text) && String(index) !== text) continue;
      for (let up = item; up && up !== this.list; up = up.parentElement) if (up.tagName === 'LI') shown.add(up);
    }
    for (const item of this.items.values()) item.classList.toggle('no-match', !shown.has(item));
  }

  select(index) {
    this.selected = index;
    this.markSelected();
    const item = this.items.get(index);
    if (!item) return;
    // Everything above it opens, and the row comes into view.
    for (let up = item.parentElement; up && up !== this.list; up = up.parentElement) {
      if (up.tagName === 'LI') {
        this.collapsed.delete(Number(up.dataset.index));
        up.classList.remove('collapsed');
      }
    }
    this.scrollToSelected();
  }

  // Scrolls the tree alone (never the page) so that the selected row shows.
  scrollToSelected() {
    const row = this.items.get(this.selected)?.querySelector(':scope > .tree-row');
    if (!row || row.offsetParent === null) return;
    const list = this.list.getBoundingClientRect();
    const box = row.getBoundingClientRect();
    if (box.top < list.top) this.list.scrollTop -= list.top - box.top;
    else if (box.bottom > list.bottom) this.list.scrollTop += box.bottom - list.bottom;
  }

  markSelected() {
    for (const [index, item] of this.items) item.classList.toggle('selected', index === this.selected);
  }

  // The attribute bytes of the rows, as of frame k.
  updateAttributes(run, k) {
    for (const [index, item] of this.items) {
      const state = run.valuesAt(index, k);
      const cell = item.attributesCell;
      const text = state ? state.attributes.join(' ') : '';
      if (cell.textContent !== text) cell.textContent = text;
    }
  }
}
