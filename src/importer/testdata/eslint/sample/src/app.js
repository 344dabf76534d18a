// A small module with known problems for the SARIF importer's tests.

function total(items) {
  var sum = 0;
  for (const item of items) {
    if (item.price == null) continue;
    sum += item.price;
  }
  return sum;
}

function average(items) {
  var sum = 0;
  for (const item of items) sum += item.price;
  return sum / items.length;
}

function report(items) {
  const unused = items.length;
  console.log(formatTotal(total(items)));
  // eslint-disable-next-line eqeqeq
  if (items.length == 0) console.log("empty");
}

module.exports = { total, average, report };
