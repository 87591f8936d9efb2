// Settings from the page's address reach the program as the environment it reads at its start:
// ?clock=virtual&keys=5+wait=1000+enter&cpuext=0&aspect=4:3 (and font=PATH inside the page's files).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (typeof location === 'undefined') return;
  var names = { clock: 'PELRIN_CLOCK', keys: 'PELRIN_KEYS', cpuext: 'PELRIN_CPUEXT', aspect: 'PELRIN_ASPECT',
                font: 'PELRIN_FONT' };
  new URLSearchParams(location.search).forEach(function (value, name) {
    if (names[name]) ENV[names[name]] = value;
  });
});
