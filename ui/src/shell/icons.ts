// The shared icon set. Icons are imported one by one so the bundle carries
// only these.
import type { FunctionalComponent } from 'vue'
import type { LucideProps } from 'lucide-vue-next'
import {
  BookOpen,
  Globe,
  Heart,
  House,
  ListTodo,
  ScanFace,
  Search,
  Settings,
  Sparkles,
  Timer,
  Wrench,
} from 'lucide-vue-next'

export {
  ArrowRight,
  BookOpen,
  Check,
  CircleAlert,
  CircleCheck,
  Coffee,
  Copy,
  Database,
  Globe,
  Heart,
  House,
  Info,
  Layers,
  ListTodo,
  LoaderCircle,
  Minus,
  PanelLeft,
  PanelLeftClose,
  Pin,
  PinOff,
  RotateCcw,
  Save,
  ScanFace,
  Search,
  Settings,
  ShieldCheck,
  Sparkles,
  Square,
  Timer,
  TriangleAlert,
  Upload,
  UserRound,
  Wrench,
  X,
} from 'lucide-vue-next'

export type Icon = FunctionalComponent<LucideProps>

/** Icons by their names in the navigation table. */
export const iconsByName: Record<string, Icon> = {
  house: House,
  'list-todo': ListTodo,
  timer: Timer,
  'scan-face': ScanFace,
  search: Search,
  wrench: Wrench,
  globe: Globe,
  sparkles: Sparkles,
  heart: Heart,
  settings: Settings,
  'book-open': BookOpen,
}
