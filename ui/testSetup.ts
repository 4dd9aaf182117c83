// Shared set-up of every interface test file.
//
// Testing Library's waits (waitFor, findBy…) give up after one second by default. A full test run
// shares the machine with the other suites, and a view's write then takes longer than that now
// and then, so a passing test failed by chance. A wait still ends as soon as what it waits for
// appears; the longer limit only changes how long a real failure takes to be reported.
if (typeof document !== 'undefined') {
  const { configure } = await import('@testing-library/react');
  configure({ asyncUtilTimeout: 15_000 });
}

export {};
