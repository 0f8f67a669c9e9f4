import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import GlassToggle from './GlassToggle.vue'

describe('GlassToggle', () => {
  it('asks for the negated value on click, Space and Enter', async () => {
    const wrapper = mount(GlassToggle, { props: { modelValue: true } })
    const root = wrapper.get('[role="switch"]')
    expect(root.attributes('aria-checked')).toBe('true')
    expect(root.attributes('tabindex')).toBe('0')
    await root.trigger('click')
    await root.trigger('keydown', { key: ' ' })
    await root.trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('update:modelValue')).toEqual([[false], [false], [false]])
  })

  it('ignores input while disabled', async () => {
    const wrapper = mount(GlassToggle, { props: { modelValue: false, disabled: true } })
    const root = wrapper.get('[role="switch"]')
    await root.trigger('click')
    await root.trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    expect(root.classes()).toContain('disabled')
  })
})
