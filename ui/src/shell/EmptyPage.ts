import { defineComponent, h } from 'vue'

/**
 * The page area of a route whose page is not part of the document yet: an
 * empty element, so the frame around it stays intact and the page transition
 * has something to fade.
 */
export default defineComponent({
  name: 'EmptyPage',
  render: () => h('div', { class: 'empty-page' }),
})
