// A version-2 QR code (error correction M) holding "face_url: 1a2b3c", as the
// game's share screen would show it; made once with the qrcodegen library.
// '#' is a dark module.
export const FACE_URL_QR_TEXT = 'face_url: 1a2b3c'

const modules = [
  '#######....#####..#######',
  '#.....#.##..####..#.....#',
  '#.###.#...#.###...#.###.#',
  '#.###.#.#.#...###.#.###.#',
  '#.###.#.#..#.#.#..#.###.#',
  '#.....#...#.###...#.....#',
  '#######.#.#.#.#.#.#######',
  '........##....##.........',
  '.#.####.#...#######.##.#.',
  '.#.##...#.....##....#.#..',
  '####.###.###..#####...#.#',
  '...##..##.##..#####.###.#',
  '#...###.#.######.##..#.##',
  '#...#...###..#.#.#.###...',
  '#####.#.##.#...##.##..###',
  '#..##.......#..#####.##..',
  '#.##.######....######...#',
  '........##..#.#.#...##.#.',
  '#######...#...#.#.#.#...#',
  '#.....#.##..#..##...##..#',
  '#.###.#.###.#.#######...#',
  '#.###.#.#........##..####',
  '#.###.#....#.#.#.#.##..##',
  '#.....#.###.#.##.##.#####',
  '#######.....#.###.###...#',
]

/**
 * Draws the code as RGBA pixels with a quiet zone of four modules, like a
 * screenshot. `inverted` gives light modules on a dark ground.
 */
export function qrPixels(inverted = false, scale = 4) {
  const quiet = 4
  const size = (modules.length + 2 * quiet) * scale
  const data = new Uint8ClampedArray(size * size * 4)
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const my = Math.floor(y / scale) - quiet
      const mx = Math.floor(x / scale) - quiet
      const dark = modules[my]?.[mx] === '#'
      const value = dark !== inverted ? 0 : 255
      const i = (y * size + x) * 4
      data[i] = data[i + 1] = data[i + 2] = value
      data[i + 3] = 255
    }
  }
  return { data, width: size, height: size }
}
