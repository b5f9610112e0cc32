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

// Whole numbers and their allowed range.
const NUMBERS = {
  trail: [0, 5000],
  historyMB: [16, 8192],
};

export function loadSettings() {
  try {
    const saved = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? '{}');
    const settings = { ...DEFAULT_SETTINGS };
    for (const [name, choices] of Object.entries(CHOICES))
      if (choices.some(([value]) => value === saved[name])) settings[name] = saved[name];
    for (const [name, [low, high]] of Object.entries(NUMBERS))
      if (Number.isInteger(saved[name]) && saved[name] >= low && saved[name] <= high) settings[name] = saved[name];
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
  for (const name of Object.keys(NUMBERS)) form.querySelector(`[name="${name}"]`).value = String(settings[name]);
  form.addEventListener('change', () => {
    const before = { ...settings };
    for (const name of Object.keys(CHOICES)) settings[name] = form.querySelector(`[name="${name}"]`).value;
    for (const [name, [low, high]] of Object.entries(NUMBERS)) {
      const input = form.querySelector(`[name="${name}"]`);
      const value = Number.parseInt(input.value, 10);
      settings[name] = Number.isInteger(value) ? Math.min(Math.max(value, low), high) : before[name];
      input.value = String(settings[name]);
    }
    saveSettings(settings);
    onChange(settings, before);
  });
}
