// One colour per object index, shared by the scene, the tree and the plots.
const PALETTE = [0x4e9af1, 0xf1a94e, 0x6cc570, 0xe0605a, 0xb07de8, 0x4fc9c4, 0xd9cf55, 0xe57fb8];

export function colourOf(index) {
  return PALETTE[index % PALETTE.length];
}

export function cssColourOf(index) {
  return `#${colourOf(index).toString(16).padStart(6, '0')}`;
}
