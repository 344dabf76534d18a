// Cart helpers.
let count = 0;
function addItem(cart, item) {
  cart.push(item);
  count = count + 1;
  return cart;
}

module.exports = { addItem, count };
