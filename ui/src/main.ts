import { createApp } from 'vue'
import App from './shell/App.vue'
import { installDragRegions } from './shell/dragRegions'
import { createAppRouter } from './shell/router'
import './shell/theme.css'

installDragRegions(document)
createApp(App).use(createAppRouter()).mount('#app')
