// A ring of fixed-width records in typed-array columns. Records are named by
// an ordinal that only ever grows: dropping the oldest moves `first` on and
// copies nothing, so letting history go costs the same however much is held.

// Browsers that can hand an ArrayBuffer's memory to a larger one (all current ones).
const CAN_TRANSFER = typeof ArrayBuffer.prototype.transfer === 'function';

export class Ring {
  // columns: { name: [TypedArrayType, valuesPerRecord] }
  constructor(columns, capacity = 64) {
    this.layout = Object.entries(columns).map(([name, [Type, width]]) => ({ name, Type, width }));
    this.bytesPerRecord = this.layout.reduce((sum, c) => sum + c.Type.BYTES_PER_ELEMENT * c.width, 0);
    this.capacity = 0;
    this.head = 0; // slot of the record `first`
    this.first = 0;
    this.end = 0;
    this.columns = {};
    this.resize(Math.max(1, capacity));
  }

  get length() {
    return this.end - this.first;
  }

  get full() {
    return this.length === this.capacity;
  }

  get bytes() {
    return this.capacity * this.bytesPerRecord;
  }

  // The slot that holds record `ordinal` (first <= ordinal < end).
  slot(ordinal) {
    const at = this.head + (ordinal - this.first);
    return at < this.capacity ? at : at - this.capacity;
  }

  // Makes room for one more record and returns its slot; the ring must not be full.
  push() {
    if (this.full) throw new Error(`ring of ${this.capacity} records is full`);
    this.end++;
    return this.slot(this.end - 1);
  }

  // Lets go of every record before `ordinal`.
  dropBefore(ordinal) {
    const to = Math.min(Math.max(ordinal, this.first), this.end);
    const count = to - this.first;
    this.first = to;
    this.head = this.length === 0 ? 0 : (this.head + count) % this.capacity;
  }

  // Room for `capacity` records, holding the same ones.
  resize(capacity) {
    if (capacity < this.length) throw new Error(`cannot shrink a ring of ${this.length} records to ${capacity}`);
    if (CAN_TRANSFER && this.capacity > 0 && capacity >= this.head + this.length) this.growInPlace(capacity);
    else this.copyInto(capacity);
    this.capacity = capacity;
  }

  // The columns' memory moves over to the larger ones and the old is let go
  // at once, not at the next collection: the rings of every object grow
  // together, and their old columns would otherwise be garbage as large as
  // half the history. The records that wrapped round move up behind the rest.
  growInPlace(capacity) {
    const wrapped = Math.max(0, this.head + this.length - this.capacity);
    for (const { name, Type, width } of this.layout) {
      const next = new Type(this.columns[name].buffer.transfer(capacity * width * Type.BYTES_PER_ELEMENT));
      if (wrapped > 0) next.copyWithin(this.capacity * width, 0, wrapped * width);
      this.columns[name] = next;
    }
  }

  // New columns holding the same records, oldest first.
  copyInto(capacity) {
    const columns = {};
    for (const { name, Type, width } of this.layout) {
      const next = new Type(capacity * width);
      const old = this.columns[name];
      if (old && this.length > 0) {
        const tail = Math.min(this.length, this.capacity - this.head);
        next.set(old.subarray(this.head * width, (this.head + tail) * width), 0);
        if (tail < this.length) next.set(old.subarray(0, (this.length - tail) * width), tail * width);
      }
      columns[name] = next;
    }
    this.columns = columns;
    this.head = 0;
  }

  // The first ordinal whose key (a column of width 1 that never decreases) is
  // at least `key`; `end` when there is none.
  lowerBound(name, key) {
    const column = this.columns[name];
    let low = this.first;
    let high = this.end;
    while (low < high) {
      const middle = Math.floor((low + high) / 2);
      if (column[this.slot(middle)] < key) low = middle + 1;
      else high = middle;
    }
    return low;
  }

  // The last ordinal whose key is at most `key`, or first - 1 when there is none.
  lastAtOrBefore(name, key) {
    const column = this.columns[name];
    let low = this.first;
    let high = this.end;
    while (low < high) {
      const middle = Math.floor((low + high) / 2);
      if (column[this.slot(middle)] <= key) low = middle + 1;
      else high = middle;
    }
    return low - 1;
  }
}
