// Order totals.
function orderTotal(items, taxRate) {
  let sum = 0;
  for (const item of items) {
    if (item.price > 0 && item.quantity > 0) {
      sum += item.price * item.quantity;
    }
  }
  const tax = sum * taxRate;
  return Math.round((sum + tax) * 100) / 100;
}

module.exports = { orderTotal };
