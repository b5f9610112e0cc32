// The split between the scene and the side panel: dragged, and remembered.
const STORAGE_KEY = 'wenlox-view-panel-width';
const MIN_PANEL = 240;

export function bindLayout() {
  const main = document.querySelector('main');
  const splitter = document.getElementById('splitter');
  const apply = (width) => {
    const limit = Math.max(MIN_PANEL, main.clientWidth - 160);
    const clamped = Math.round(Math.min(Math.max(width, MIN_PANEL), limit));
    main.style.setProperty('--panel-width', `${clamped}px`);
    return clamped;
  };
  const saved = Number(localStorage.getItem(STORAGE_KEY));
  if (saved > 0) apply(saved);
  splitter.addEventListener('pointerdown', (event) => {
    splitter.setPointerCapture(event.pointerId);
    const move = (e) => {
      const width = apply(main.getBoundingClientRect().right - e.clientX);
      try {
        localStorage.setItem(STORAGE_KEY, String(width));
      } catch {
        // without storage the width holds for this page only
      }
    };
    const up = () => {
      splitter.removeEventListener('pointermove', move);
      splitter.removeEventListener('pointerup', up);
    };
    splitter.addEventListener('pointermove', move);
    splitter.addEventListener('pointerup', up);
  });
}
