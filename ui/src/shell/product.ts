// The product's identity as the pages show it. These are the only places the
// names below are written; pages import them from here.

export const product = {
  displayName: 'Vexra Toolkit',
  version: '0.1.0',
  game: 'Vexra',
  publisher: 'Vexra Studios',
  founder: 'Talwick',
  creditedProject: {
    name: 'Open Preset Atlas',
    author: 'Atlas Contributors',
    url: 'https://github.com/atlas-contributors/open-preset-atlas',
  },
  /** Printed on share cards. */
  watermarkDomain: 'vexra-toolkit.app',
} as const

/** The initial letter shown in the title bar's and the rail's badges. */
export const productInitial = product.displayName.charAt(0)
