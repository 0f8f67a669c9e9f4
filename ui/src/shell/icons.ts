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
  Activity,
  ArrowRight,
  BookOpen,
  Calendar,
  CircleAlert,
  CircleCheck,
  Clock,
  Coffee,
  Copy,
  Database,
  Globe,
  Heart,
  HeartOff,
  HeartPulse,
  House,
  Info,
  Layers,
  ListTodo,
  LoaderCircle,
  Minus,
  Monitor,
  PanelLeft,
  PanelLeftClose,
  Save,
  ScanFace,
  Search,
  Settings,
  Shield,
  ShieldCheck,
  Smartphone,
  Sparkles,
  Square,
  Timer,
  Trash2,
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
