// Whole percents as the views show them, and the width a bar may draw.

/** A part of a whole in whole percent, halves going up; a whole of 0 counts as 1. */
export function wholePercent(part: number, whole: number): number {
  return Math.floor((part / (whole === 0 ? 1 : whole)) * 100 + 0.5);
}

/**
 * The width of a bar for a percent: 0 to 100. Stored amounts and counts are not limited, so a
 * percent can lie outside; a bar never draws past its track nor a negative width.
 */
export function barWidth(percent: number): number {
  return Number.isNaN(percent) ? 0 : Math.max(0, Math.min(100, percent));
}
