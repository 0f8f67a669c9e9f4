// The chores the Checklist page lists, in five groups shown in this order.
// Ids are the keys of the saved marks: never rename one, or its ticks and pins
// are orphaned (they stay in the file, but no card shows them).
import type { ChecklistTask, TaskFrequency } from '@/lib/checklist'

// Server times that several descriptions mention.
export const TRADE_RESET = 'Friday 21:00 (Server)'
export const TRADE_REFILL = 'Sunday 21:00 (Server)'

export const BATTLE_PASS_SEASON = 'jade-table-s1'

export const dailyTasks: readonly ChecklistTask[] = [
  {
    id: 'daily-energy',
    frequency: 'daily',
    importance: 'core',
    category: 'Core loop',
    label: 'Spend Energy on Wandering Paths (avoid capping).',
    description:
      'Energy refills over time and stops at its cap, so spend it on Wandering Paths before it overflows. Emptying it every day keeps your progression rewards coming.',
    tags: ['progression', 'solo'],
    expired: false,
  },
  {
    id: 'daily-jianghu-errands',
    frequency: 'daily',
    importance: 'core',
    category: 'Sect & multiplayer',
    label: 'Complete your Sect Jianghu Errands.',
    description:
      'Pick up and finish the errands your Sect posts each day. They grant Sect contribution and count toward the weekly Sect rewards.',
    tags: ['sect', 'multiplayer'],
    expired: false,
  },
  {
    id: 'daily-merchants',
    frequency: 'daily',
    importance: 'optional',
    category: 'Economy',
    label: 'Check daily-reset merchants.',
    description:
      'Some merchants restock at the daily reset. Look through their stock for cheap materials and limited items before they sell out.',
    tags: ['economy', 'solo'],
    expired: false,
  },
  {
    id: 'daily-chess',
    frequency: 'daily',
    importance: 'core',
    category: 'Economy',
    label: 'Win up to 3 Ye Buxiu chess matches.',
    description:
      'Located in Qinghe – Dreamscape: Blissful Retreat. On Expert: up to 450 Commerce Coin per day; each loss costs 150 Coin.',
    tags: ['economy', 'solo'],
    expired: false,
    route: '/guides/chess-wins',
    section: 'top',
  },
  {
    id: 'daily-trading-buy-goods',
    frequency: 'daily',
    importance: 'optional',
    category: 'Economy',
    label: 'Trade – buy weekly goods (Fri→Sun).',
    description: `After the ${TRADE_RESET} trade reset, buy this week’s Trading Goods: usually 30 of the two most expensive items and 20 of the cheapest (if you have 80 slots). Refill again after ${TRADE_REFILL} reset if you already sold.`,
    tags: ['economy', 'solo'],
    expired: false,
    route: '/guides/trading',
    section: 'top',
  },
  {
    id: 'daily-trading-check-prices',
    frequency: 'daily',
    importance: 'optional',
    category: 'Economy',
    label: 'Trade – check prices and offload goods.',
    description: `Use the Trading timers for mid-week checks: watch the Local item’s % and refresh Remote Price for high-value buyers (guild members give bonuses). Offload all goods before ${TRADE_RESET}.`,
    tags: ['economy', 'solo', 'guild'],
    expired: false,
    route: '/guides/trading',
    section: 'top',
  },
  {
    id: 'daily-stamina',
    frequency: 'daily',
    importance: 'optional',
    category: 'Economy',
    label: 'Spend some Stamina on crafting (if near cap).',
    description:
      'Stamina refills slowly and is wasted once it reaches its cap. Turn the surplus into crafted gear, food or medicine before it overflows.',
    tags: ['economy', 'crafting', 'solo'],
    expired: false,
  },
  {
    id: 'daily-baths',
    frequency: 'daily',
    importance: 'optional',
    category: 'Multi-Day One-Time Rewards',
    label: 'Visit Springwave Pavilion baths (Kaifeng).',
    description:
      'Give/receive massages for Coins, character XP and Adventure Slips. A 10-day streak grants the “Bathrobe: Golden Threads” outfit. Missing a day resets the streak.',
    tags: ['leisure', 'social', 'economy', 'multiplayer', 'reward', 'cosmetics'],
    expired: false,
    route: '/guides/multi-day-rewards',
    section: 'top',
  },
  {
    id: 'daily-well-of-heaven-training',
    frequency: 'daily',
    importance: 'optional',
    category: 'Multi-Day One-Time Rewards',
    label: 'Well of Heaven Special Training (+1 Constitution).',
    description:
      'From Wandering Paths → Casual Co-op → Adventure, queue for “Well of Heaven Special Training” (Qinghe – West Heaven’s Pier). Completing it once per day grants +1 Constitution (up to +10 total) plus normal co-op rewards, helping you meet Constitution requirements on gear.',
    tags: ['adventure', 'progression', 'stats', 'multiplayer', 'reward'],
    expired: false,
    route: '/guides/multi-day-rewards',
    section: 'top',
  },
  {
    id: 'daily-gathering',
    frequency: 'daily',
    importance: 'core',
    category: 'Preparation',
    label: 'Gather flowers and materials used for Mystic Skill upgrades.',
    description:
      'Some flowers have low drop-rate mats for Mystic Skills; farming slowly over time reduces grind later.',
    tags: ['exploration', 'solo'],
    expired: false,
    route: '/guides/mystic-skill-materials',
    section: 'top',
  },
  {
    id: 'daily-bounties',
    frequency: 'daily',
    importance: 'core',
    category: 'Economy',
    label: 'Do Bounties (NPC and player-posted).',
    description:
      'Take the day’s NPC bounties and check the board for ones posted by other players. They pay Coin and Reputation for little time.',
    tags: ['economy', 'solo', 'multiplayer'],
    expired: false,
  },
  {
    id: 'daily-home-hair-combing',
    frequency: 'daily',
    importance: 'optional',
    category: 'Multi-Day One-Time Rewards',
    label: 'Comb hair at your home mirror (free hairstyles).',
    description:
      'At your character’s home, interact with the mirror once per day to unlock free hairstyles (two at a time, for a total of around 13). After about a week of daily visits you should have them all; once you’re done, you can hide this task.',
    tags: ['cosmetics', 'solo', 'reward'],
    expired: false,
    route: '/guides/multi-day-rewards',
    section: 'top',
  },
]

export const weeklyTasks: readonly ChecklistTask[] = [
  {
    id: 'weekly-lingering-melody',
    frequency: 'weekly',
    importance: 'core',
    category: 'Premium pulls',
    label: 'Buy weekly Lingering Melodies with Echo Jade.',
    description:
      'Trade Echo Jade for this week’s Lingering Melodies in the shop before the weekly reset. Melodies left unbought do not carry over.',
    tags: ['premium', 'shop'],
    expired: false,
  },
  {
    id: 'weekly-heros-realm',
    frequency: 'weekly',
    importance: 'core',
    category: 'Group content',
    label: 'Clear weekly Hero’s Realm (Wandering Paths).',
    description:
      'Queue for this week’s Hero’s Realm from Wandering Paths and clear it with a group. Its loot can be claimed once per week.',
    tags: ['group', 'multiplayer'],
    expired: false,
  },
  {
    id: 'weekly-guild-heros-realm',
    frequency: 'weekly',
    importance: 'core',
    category: 'Guild',
    label: 'Clear weekly Guild Hero’s Realm.',
    description:
      'Join your guild’s run of the Guild Hero’s Realm. Clearing it once a week earns guild rewards for everyone taking part.',
    tags: ['guild', 'group', 'multiplayer'],
    expired: false,
  },
  {
    id: 'weekly-guild-events',
    frequency: 'weekly',
    importance: 'core',
    category: 'Guild',
    label: 'Do your Guild’s weekly Events.',
    description:
      'Take part in the events your guild holds this week, such as Breaking Army and Test Your Skills. They pay Treasure Tokens and guild contribution.',
    tags: ['guild', 'multiplayer'],
    expired: false,
  },
  {
    id: 'weekly-trading-loop',
    frequency: 'weekly',
    importance: 'optional',
    category: 'Economy',
    label: 'Run your weekly Trading / Commerce loop.',
    description: `Use the Trading timers: buy this week’s goods after ${TRADE_RESET}, hold and sell across the week (Local peaks or good Remote buyers), then clear all stock before the next Trade Week reset.`,
    tags: ['economy', 'solo', 'guild'],
    expired: false,
    route: '/guides/trading',
    section: 'top',
  },
  {
    id: 'weekly-cap-coin',
    frequency: 'weekly',
    importance: 'core',
    category: 'Caps',
    label: 'Hit your weekly Coin target (up to 175,000).',
    description:
      'Coin from most activities counts toward a weekly limit of 175,000. Reach it before the weekly reset so none of the week’s earnings go to waste.',
    tags: ['economy', 'caps'],
    expired: false,
  },
  {
    id: 'weekly-cap-reputation',
    frequency: 'weekly',
    importance: 'core',
    category: 'Caps',
    label: 'Hit weekly Reputation cap (1,200).',
    description:
      'Reputation from errands, bounties and events stops counting at 1,200 a week. Top it up before the reset to keep shop unlocks on schedule.',
    tags: ['progression', 'caps'],
    expired: false,
  },
  {
    id: 'weekly-cap-jade-fish',
    frequency: 'weekly',
    importance: 'core',
    category: 'Caps',
    label: 'Hit weekly Jade Fish cap and spend it wisely.',
    description:
      'Jade Fish earned each week is capped. Reach the cap, then spend it in the shop on what you need most instead of letting it pile up.',
    tags: ['economy', 'caps'],
    expired: false,
  },
  {
    id: 'weekly-cap-treasure-token',
    frequency: 'weekly',
    importance: 'core',
    category: 'Caps',
    label: 'Hit weekly Treasure Token cap (2,500).',
    description:
      'Treasure Tokens come mostly from guild events and stop counting at 2,500 a week. Spend them in the guild shop before the reset.',
    tags: ['guild', 'caps'],
    expired: false,
  },
  {
    id: 'weekly-cap-harmony-charm',
    frequency: 'weekly',
    importance: 'core',
    category: 'Caps',
    label: 'Hit weekly Harmony Charm cap (2,000).',
    description:
      'Harmony Charms from co-op and social activities stop counting at 2,000 a week; collect the full amount before the weekly reset.',
    tags: ['social', 'caps'],
    expired: false,
  },
  {
    id: 'weekly-cap-social-xp',
    frequency: 'weekly',
    importance: 'core',
    category: 'Social',
    label: 'Reach weekly XP caps for Partnership / Discipleship / Sworn Cohort and Intimacy.',
    description:
      'Each of these bonds gains XP only up to a weekly cap. Group up with your partners, disciples and sworn cohort to fill them all before the reset.',
    tags: ['social', 'multiplayer', 'caps'],
    expired: false,
  },
  {
    id: 'weekly-sell-horses',
    frequency: 'weekly',
    importance: 'optional',
    category: 'Economy',
    label: 'Sell up to 5 horses for Commerce Coins.',
    description:
      'Horses can be sold for Commerce Coins, up to five a week. Sell the ones you no longer ride before the weekly reset.',
    tags: ['economy', 'solo'],
    expired: false,
  },
  {
    id: 'weekly-intimacy-items',
    frequency: 'weekly',
    importance: 'optional',
    category: 'Social & intimacy',
    label: 'Buy weekly Intimacy items from the Social Shops.',
    description:
      'The Social Shops sell a limited number of Intimacy gifts each week. Buy them before the reset and give them to the players you are closest to.',
    tags: ['social', 'economy'],
    expired: false,
  },
]

/** A battle-pass objective: all of them are core and belong to the current season. */
function battlePass(
  frequency: TaskFrequency,
  category: string,
  id: string,
  label: string,
  description: string,
  tags: string[],
): ChecklistTask {
  return {
    id,
    frequency,
    importance: 'core',
    category,
    label,
    description,
    tags: ['battle-pass', ...tags],
    expired: false,
    seasonId: BATTLE_PASS_SEASON,
  }
}

const bpDaily = (id: string, label: string, description: string, tags: string[]) =>
  battlePass('seasonal-daily', 'Battle Pass – Daily', id, label, description, tags)
const bpPeriod = (id: string, label: string, description: string, tags: string[]) =>
  battlePass('seasonal-period', 'Battle Pass – Season Objectives', id, label, description, tags)
const bpWeekly = (id: string, label: string, description: string, tags: string[]) =>
  battlePass('seasonal-weekly', 'Battle Pass – Weekly', id, label, description, tags)

export const seasonalDailyTasks: readonly ChecklistTask[] = [
  bpDaily(
    'bp-daily-login',
    'Log into the game today.',
    'Logging in once a day is enough to complete this objective and collect its battle-pass points.',
    ['solo'],
  ),
  bpDaily(
    'bp-daily-group-content',
    'Complete Hero’s Realm, Sword Trial, Casual Co-op, or Arena modes.',
    'Finish any one of these group modes today; a single run or match of any of them counts.',
    ['group', 'multiplayer'],
  ),
  bpDaily(
    'bp-daily-wulin-journal',
    'Complete any Wulin Journal experience.',
    'Open the Wulin Journal and finish any one of its experiences to claim today’s battle-pass points.',
    ['solo'],
  ),
  bpDaily(
    'bp-daily-consume-energy-40',
    'Consume 40 Energy.',
    'Any 40 Energy spent today counts, so it comes for free with your daily Wandering Paths run.',
    ['progression', 'solo'],
  ),
  bpDaily(
    'bp-daily-outfit-or-decoration',
    'Upload any outfit or increase Decoration Popularity.',
    'Upload an outfit design or raise the Decoration Popularity of your home; either one completes the objective for the day.',
    ['cosmetics', 'solo'],
  ),
]

export const seasonalPeriodTasks: readonly ChecklistTask[] = [
  bpPeriod(
    'bp-period-consume-energy-2200',
    'Consume 2,200 Energy.',
    'Energy spent over the whole season adds up toward this objective; spending your Energy every day gets you there.',
    ['progression'],
  ),
  bpPeriod(
    'bp-period-gone-fishing-4th-realm',
    'Engagement reaches Gone Fishing – 4th Realm.',
    'Raise your Gone Fishing engagement to the 4th Realm by fishing regularly over the season.',
    ['leisure'],
  ),
  bpPeriod(
    'bp-period-qinghe-exploration-3000',
    'Qinghe Exploration reaches 3,000.',
    'Open chests, solve puzzles and find landmarks across Qinghe until its exploration score reaches 3,000.',
    ['exploration'],
  ),
  bpPeriod(
    'bp-period-kaifeng-exploration-3000',
    'Kaifeng Exploration reaches 3,000.',
    'Open chests, solve puzzles and find landmarks across Kaifeng until its exploration score reaches 3,000.',
    ['exploration'],
  ),
  bpPeriod(
    'bp-period-complete-chapter-1',
    'Complete Chapter One: Heaven Has No Pier.',
    'Finish the first chapter of the main story. It also opens areas and features that other objectives need.',
    ['story'],
  ),
  bpPeriod(
    'bp-period-complete-chapter-2',
    'Complete Chapter Two: Furnace of Heaven and Earth.',
    'Finish the second chapter of the main story before the season ends.',
    ['story'],
  ),
  bpPeriod(
    'bp-period-compendium-150',
    'Compendium Collection reaches 150.',
    'Fill the Compendium with the people, creatures, items and places you discover until the collection reaches 150.',
    ['exploration', 'collection'],
  ),
  bpPeriod(
    'bp-period-open-90-chests',
    'Open 90 chests on the map.',
    'Chests anywhere in the open world count; open them as you come across them while exploring Qinghe and Kaifeng.',
    ['exploration'],
  ),
  bpPeriod(
    'bp-period-melodies-of-peace-15',
    'Activate Melodies of Peace 15 times.',
    'Every Melody of Peace you activate during the season counts toward the 15.',
    ['exploration'],
  ),
  bpPeriod(
    'bp-period-level-35',
    'Character reaches Lv 35.',
    'Level your character to 35 through the story, Wandering Paths and your daily chores.',
    ['progression'],
  ),
  bpPeriod(
    'bp-period-draw-50',
    'Draw 50 times.',
    'Make 50 draws in total during the season; your weekly Lingering Melodies help you get there.',
    ['premium'],
  ),
  bpPeriod(
    'bp-period-activate-talents-20',
    'Activate Talents 20 times cumulatively.',
    'Talent activations add up over the whole season; 20 in total completes the objective.',
    ['progression'],
  ),
  bpPeriod(
    'bp-period-online-90-min',
    'Play Online Mode for 90 minutes.',
    'Time spent in Online Mode adds up over the season until it reaches 90 minutes.',
    ['multiplayer'],
  ),
]

export const seasonalWeeklyTasks: readonly ChecklistTask[] = [
  bpWeekly(
    'bp-weekly-exploration-500',
    'Obtain 500 Exploration.',
    'Earn 500 exploration points this week by opening chests, solving puzzles and finding landmarks.',
    ['exploration'],
  ),
  bpWeekly(
    'bp-weekly-clear-heros-realm',
    'Clear Hero’s Realm once.',
    'One clear of Hero’s Realm this week is enough; your weekly group run covers it.',
    ['group', 'multiplayer'],
  ),
  bpWeekly(
    'bp-weekly-sword-trial-5',
    'Clear Sword Trial 5 times.',
    'Clear Sword Trial five times before the weekly reset.',
    ['group', 'multiplayer'],
  ),
  bpWeekly(
    'bp-weekly-leisure-slips-100',
    'Obtain 100 Adventure Slips from Leisure modes.',
    'Play Leisure modes until they have paid out 100 Adventure Slips this week.',
    ['leisure'],
  ),
  bpWeekly(
    'bp-weekly-stamina-300',
    'Consume 300 Stamina.',
    'Spend 300 Stamina this week, for example on crafting; it also keeps your Stamina from capping.',
    ['crafting'],
  ),
  bpWeekly(
    'bp-weekly-jade-fish-1000',
    'Obtain 1,000 Jade Fish.',
    'Earn 1,000 Jade Fish this week; it counts toward your weekly Jade Fish cap as well.',
    ['economy'],
  ),
  bpWeekly(
    'bp-weekly-sect-command-4',
    'Complete Sect Command 4 times.',
    'Complete four of your Sect’s Commands before the weekly reset.',
    ['sect'],
  ),
  bpWeekly(
    'bp-weekly-energy-100',
    'Consume 100 Energy.',
    'Spend 100 Energy this week; a couple of days of Wandering Paths covers it.',
    ['progression'],
  ),
  bpWeekly(
    'bp-weekly-treasure-tokens-500',
    'Obtain 500 Treasure Tokens from Guild events.',
    'Earn 500 Treasure Tokens this week from guild events such as Breaking Army and Test Your Skills.',
    ['guild', 'multiplayer'],
  ),
  bpWeekly(
    'bp-weekly-intimacy-1000',
    'Increase 1,000 Intimacy with other players.',
    'Raise your Intimacy with other players by 1,000 this week through gifts, co-op play and shared activities.',
    ['social', 'multiplayer'],
  ),
  bpWeekly(
    'bp-weekly-campaign-challenge-5',
    'Complete Campaign – Challenge 5 times.',
    'Complete Campaign on Challenge difficulty five times this week.',
    ['group'],
  ),
  bpWeekly(
    'bp-weekly-outpost-challenge-5',
    'Complete Outpost – Challenge 5 times.',
    'Complete Outpost on Challenge difficulty five times this week.',
    ['group'],
  ),
  bpWeekly('bp-weekly-trials-5', 'Complete 5 Trials.', 'Complete any five Trials before the weekly reset.', ['solo']),
  bpWeekly('bp-weekly-arena-2', 'Complete any Arena 2 times.', 'Finish two Arena matches of any kind this week.', [
    'pvp',
    'multiplayer',
  ]),
  bpWeekly(
    'bp-weekly-heal-players-2',
    'Successfully heal other players 2 times.',
    'Heal other players twice this week, for example in co-op modes or when you find someone in trouble in the open world.',
    ['social', 'multiplayer'],
  ),
]

export const checklistTasks: readonly ChecklistTask[] = [
  ...dailyTasks,
  ...weeklyTasks,
  ...seasonalDailyTasks,
  ...seasonalPeriodTasks,
  ...seasonalWeeklyTasks,
]
