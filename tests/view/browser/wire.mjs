// The three messages of the stream, built as a simulation's blocks send them,
// for feeding a real receiver in the browser tests.
const textInto = (buffer, offset, width, text) => {
  const bytes = Buffer.from(text, 'latin1');
  bytes.copy(buffer, offset, 0, Math.min(bytes.length, width - 1));
};

export function simulationMessage({ name, objectCount, duration = 0 }) {
  const message = Buffer.alloc(60);
  message[0] = 1;
  message[1] = objectCount;
  message.writeInt32LE(0, 2);
  message.writeInt32LE(duration, 6);
  textInto(message, 10, 40, name);
  return message;
}

export function objectMessage({ index, name, parent = 255, mesh = '', geometry = [1, 1, 1, 0, 0, 0, 0, 0, 0], rate = 50 }) {
  const message = Buffer.alloc(156);
  message[0] = 2;
  message[1] = index;
  message.writeInt32LE(0, 2);
  textInto(message, 6, 80, mesh);
  textInto(message, 87, 20, name);
  geometry.forEach((value, i) => message.writeFloatBE(value, 108 + 4 * i));
  message[144] = parent;
  message[145] = rate;
  return message;
}

export function coordinateMessage({ time, index, values, attributes = [0, 0, 0] }) {
  const message = Buffer.alloc(40);
  message[0] = 3;
  message.writeInt32LE(time, 1);
  message[5] = index;
  attributes.forEach((value, i) => (message[6 + i] = value));
  // Values 3 to 5 travel before values 0 to 2.
  for (let i = 0; i < 3; i++) message.writeFloatBE(values[3 + i], 9 + 4 * i);
  for (let i = 0; i < 3; i++) message.writeFloatBE(values[i], 21 + 4 * i);
  return message;
}
