// The two charts of the reports view: income, expense and net as bars, and the period's expenses
// by category as a donut. Both read right to left: the first bar stands on the right, the value
// axis on the right edge, the legend and the tooltips in right-to-left text.
import type { CSSProperties } from 'react';
import {
  Bar,
  BarChart,
  CartesianGrid,
  Legend,
  Pie,
  PieChart,
  ResponsiveContainer,
  Tooltip,
  type TooltipContentProps,
  XAxis,
  YAxis,
} from 'recharts';
import type { ChartEntry } from '../core/reportFigures';
import { moneyText } from '../shell/Money';

const axisColour = '#64748b';
// The width under a bar below which its name goes on two lines (the longest name, "الصافي (وفر
// أو عجز)", is about 110 px at 12 px).
const minOneLineShare = 120;
// The size a chart is drawn at before its box has been measured.
const firstSize = { width: 480, height: 256 };

const tooltipStyle: CSSProperties = {
  direction: 'rtl',
  textAlign: 'right',
  background: '#ffffff',
  border: '1px solid #e2e8f0',
  borderRadius: 12,
  color: '#0f172a',
  fontSize: '0.85rem',
};
const tooltipText: CSSProperties = { color: '#0f172a' };

// Axis ticks in the short Arabic form ("٣٫٥ مليون"), so large SYP totals stay legible.
const tickFormat = new Intl.NumberFormat('ar-SY', {
  notation: 'compact',
  maximumFractionDigits: 1,
});

function tooltipMoney(value: unknown, hidden: boolean): string {
  return moneyText(typeof value === 'number' ? value : Number(value), 'SYP', hidden);
}

export interface BarNameTickProps {
  x?: number | string;
  y?: number | string;
  width?: number | string;
  payload?: { value?: unknown };
  visibleTicksCount?: number;
}

/**
 * A bar's name under it, centred. Where its share of a narrow chart is too small for one line,
 * the part in parentheses goes on a second line ("الصافي" over "(وفر أو عجز)"). The lines are
 * laid out here rather than by the chart library's wrapping, which measures and anchors them as
 * left-to-right text and so made the names of a phone-wide chart run into each other.
 */
export function BarNameTick({ x, y, width, payload, visibleTicksCount = 1 }: BarNameTickProps) {
  const name = String(payload?.value ?? '');
  const share = typeof width === 'number' ? width / visibleTicksCount - 8 : Infinity;
  const split = name.indexOf(' (');
  const lines =
    share < minOneLineShare && split > 0 ? [name.slice(0, split), name.slice(split + 1)] : [name];
  // One text element a line: the engine orders right-to-left text across the lines of a single
  // element as one run, which mixes their words.
  return (
    <g>
      {lines.map((line, index) => (
        <text
          key={index}
          x={x}
          y={y}
          dy={`${0.9 + index * 1.3}em`}
          fill={axisColour}
          fontSize={12}
          textAnchor="middle"
          direction="rtl"
        >
          {line}
        </text>
      ))}
    </g>
  );
}

interface ChartProps {
  data: readonly ChartEntry[];
  /** Amounts are hidden: tooltips show the mask and the value axis has no numbers. */
  hidden: boolean;
}

export function TotalsBarChart({ data, hidden }: ChartProps) {
  return (
    <div className="report-chart report-chart--bars">
      <ResponsiveContainer width="100%" height="100%" initialDimension={firstSize}>
        <BarChart data={[...data]} margin={{ top: 12, right: 4, bottom: 4, left: 4 }}>
          <CartesianGrid strokeDasharray="3 3" vertical={false} stroke="#e2e8f0" />
          <XAxis
            dataKey="name"
            reversed
            stroke={axisColour}
            tick={(props: BarNameTickProps) => <BarNameTick {...props} />}
            tickLine={false}
            interval={0}
            height={40}
          />
          <YAxis
            orientation="right"
            stroke={axisColour}
            // The page is right to left, which turns SVG text anchors round: "end" keeps the
            // labels on the outer side of an axis drawn on the right.
            tick={hidden ? false : { fill: axisColour, fontSize: 10, textAnchor: 'end' }}
            tickFormatter={(value: number) => tickFormat.format(value)}
            width={hidden ? 8 : 64}
          />
          <Tooltip
            cursor={{ fill: '#f1f5f9' }}
            contentStyle={tooltipStyle}
            itemStyle={tooltipText}
            labelStyle={tooltipText}
            formatter={(value) => [tooltipMoney(value, hidden), 'المبلغ']}
          />
          <Bar dataKey="value" radius={[8, 8, 0, 0]} isAnimationActive={false} />
        </BarChart>
      </ResponsiveContainer>
    </div>
  );
}

/** A slice's tooltip: its category above the money text, as the bars' tooltip reads. */
function SliceTooltip({ active, payload, hidden }: TooltipContentProps & { hidden: boolean }) {
  const entry = payload?.[0];
  if (!active || entry === undefined) return null;
  return (
    <div className="report-chart__tooltip" style={{ ...tooltipStyle, padding: '0.5rem 0.75rem' }}>
      <p className="report-chart__tooltip-name">{String(entry.name)}</p>
      <p>{`المصروف : ${tooltipMoney(entry.value, hidden)}`}</p>
    </div>
  );
}

export function ExpenseDonutChart({ data, hidden }: ChartProps) {
  return (
    <div className="report-chart report-chart--donut">
      <ResponsiveContainer width="100%" height="100%" initialDimension={firstSize}>
        <PieChart>
          <Pie
            data={[...data]}
            dataKey="value"
            nameKey="name"
            cx="50%"
            cy="50%"
            innerRadius={50}
            outerRadius={80}
            paddingAngle={4}
            isAnimationActive={false}
          />
          <Tooltip content={(props) => <SliceTooltip {...props} hidden={hidden} />} />
          <Legend
            // The slices' own order (as each category first occurs), not the library's
            // alphabetical one.
            itemSorter={null}
            wrapperStyle={{ direction: 'rtl', fontSize: 11 }}
            formatter={(value) => <span className="report-chart__legend-text">{value}</span>}
          />
        </PieChart>
      </ResponsiveContainer>
    </div>
  );
}
