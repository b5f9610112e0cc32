// The page's settings: how the stream's values are read, kept in the browser.
import { ANGLE_ORDERS, DEFAULT_SETTINGS } from './pose.js';

const STORAGE_KEY = 'wenlox-view-settings';

const CHOICES = {
  frame: [
    ['parent', 'relative to the parent'],
    ['world', 'in the world'],
  ],
  angleUnit: [
    ['rad', 'radians'],
    ['deg', 'degrees'],
  ],
  angleOrder: ANGLE_ORDERS.map((order) => [order, order]),
  up: [
    ['z', 'Z up'],
    ['y', 'Y up'],
  ],
  geometry: [
    ['scale-offset', 'scale 0-2, offset 3-8'],
    ['ignore', 'ignored'],
  ],
};

export function loadSettings() {
  try {
    const saved = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? '{}');
    const settings = { ...DEFAULT_SETTINGS };
    for (const [name, choices] of Object.entries(CHOICES))
      if (choices.some(([value]) => value === saved[name])) settings[name] = saved[name];
    if (Number.isInteger(saved.trail) && saved.trail >= 0 && saved.trail <= 5000) settings.trail = saved.trail;
    return settings;
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
}

export function saveSettings(settings) {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(settings));
  } catch {
    // A browser without storage keeps the settings for this page only.
  }
}

// Fills the settings form and calls onChange with the new settings.
export function bindSettingsForm(form, settings, onChange) {
  for (const [name, choices] of Object.entries(CHOICES)) {
    const select = form.querySelector(`[name="${name}"]`);
    select.replaceChildren(
      ...choices.map(([value, label]) => {
        const option = document.createElement('option');
        option.value = value;
        option.textContent = label;
        return option;
      }),
    );
    select.value = settings[name];
  }
  const trail = form.querySelector('[name="trail"]');
  trail.value = String(settings.trail);
  form.addEventListener('change', () => {
    const next = { ...settings };
    for (const name of Object.keys(CHOICES)) next[name] = form.querySelector(`[name="${name}"]`).value;
    const length = Number.parseInt(trail.value, 10);
    next.trail = Number.isInteger(length) && length >= 0 ? Math.min(length, 5000) : settings.trail;
    Object.assign(settings, next);
    saveSettings(settings);
    onChange(settings);
  });
}
