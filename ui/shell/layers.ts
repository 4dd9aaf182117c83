// The stacking layers of the page, from the top. On equal numbers the layer mounted later is
// drawn on top. The splash, the banners, the sections sheet and the bars set theirs in their own
// style sheets; every dialog takes its number from here through `DialogFrame`.
export const layers = Object.freeze({
  splash: 200,
  statementPreview: 140,
  updateDialog: 135,
  channelDialogs: 130,
  banners: 110,
  exitDialog: 100,
  /** Confirmation layers that a view or the settings dialog opens over itself lie in 70 to 120. */
  ordinaryDialogs: 50,
  sectionsSheet: 40,
  bars: 30,
});
