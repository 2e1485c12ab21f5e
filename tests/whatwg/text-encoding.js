// The browsers' decoder and its indexes: the library text-encoding 0.7.0, as Debian's
// node-text-encoding installs it (scripts/install-deps.sh). A Node.js from elsewhere does not
// look in Debian's module folder, so that is named as well. Where neither holds it, this says
// so and ends the script.
'use strict';

function load() {
  for (const folder of ['text-encoding', '/usr/share/nodejs/text-encoding']) {
    try {
      return {
        TextDecoder: require(folder).TextDecoder,
        indexesFile: require.resolve(folder + '/lib/encoding-indexes.js'),
      };
    } catch (error) {
      if (error.code !== 'MODULE_NOT_FOUND') throw error;
    }
  }
  process.stderr.write("the browsers' decoder (Debian's node-text-encoding) is not installed: " +
                       'run scripts/install-deps.sh\n');
  process.exit(1);
}

module.exports = load();
