// The web view of the desktop shell prints a table's header row on the first page only, and lets
// a row run over the end of a page, so the report does both itself: a long table is cut into one
// table per page, each with its own copy of the header, each after the first starting a new page.
// The article is laid out on screen at the printed width for the measuring, so the row heights
// measured there are the printed ones.

/**
 * The printed area of an A4 page as the shell's web view lays it out, in CSS pixels (measured:
 * the page box of its print-to-PDF with the page's own margins and the print system's).
 */
export const printedPage = Object.freeze({ width: 696, height: 970 });
// Screen and print layouts can round a line differently; a page is filled a little less than full.
const slackPx = 30;

export const pageStartClass = 'financial-report__page-start';

interface Box {
  top: number;
  bottom: number;
}

function box(element: Element, origin: number): Box {
  const rect = element.getBoundingClientRect();
  return { top: rect.top - origin, bottom: rect.bottom - origin };
}

/**
 * Lays the container out at the printed width, so that the rows measured on screen have their
 * printed heights. Done before the article is first laid out: laying out a long report again at
 * another width costs as much as the first time.
 */
export function layOutAtPrintedWidth(container: HTMLElement): void {
  container.style.width = `${printedPage.width}px`;
}

/**
 * Cuts every table of the container into page-sized tables with repeated header rows. Rows are
 * never cut: a row that would cross the end of a page begins the next one. The container is
 * measured as it is laid out (see layOutAtPrintedWidth).
 */
export function paginateTables(
  container: HTMLElement,
  pageHeight = printedPage.height - slackPx,
): void {
  const origin = container.getBoundingClientRect().top;
  // Where the page in progress begins, in the layout as measured before any cut.
  let pageTop = 0;

  for (const table of Array.from(container.querySelectorAll('table'))) {
    const body = table.tBodies[0];
    if (!body || body.rows.length === 0) continue;
    const head = table.tHead;
    const tableBox = box(table, origin);
    const headHeight = head ? head.getBoundingClientRect().height : 0;
    // Content since the last cut breaks pages naturally, every page height.
    while (tableBox.top - pageTop >= pageHeight) pageTop += pageHeight;

    const rows = Array.from(body.rows);
    const boxes = rows.map((row) => box(row, origin));
    const cuts: number[] = [];
    let chunkStart = 0;
    for (let i = 0; i < rows.length; i += 1) {
      if (boxes[i].bottom - pageTop <= pageHeight) continue;
      if (i === chunkStart && cuts.length === 0) {
        // Not even the first row fits under the header: the whole table starts the next page.
        table.classList.add(pageStartClass);
        pageTop = tableBox.top;
        if (boxes[i].bottom - pageTop <= pageHeight) continue;
      }
      if (i === chunkStart) continue; // a row taller than a page stays where it is
      cuts.push(i);
      chunkStart = i;
      pageTop = boxes[i].top - headHeight;
    }

    let previous: HTMLTableElement = table;
    cuts.forEach((start, index) => {
      const end = index + 1 < cuts.length ? cuts[index + 1] : rows.length;
      const page = table.cloneNode(false) as HTMLTableElement;
      page.classList.add(pageStartClass);
      for (const group of Array.from(table.querySelectorAll(':scope > colgroup'))) {
        page.appendChild(group.cloneNode(true));
      }
      if (head) page.appendChild(head.cloneNode(true));
      const pageBody = body.cloneNode(false) as HTMLTableSectionElement;
      for (const row of rows.slice(start, end)) pageBody.appendChild(row);
      page.appendChild(pageBody);
      previous.after(page);
      previous = page;
    });
  }
}
